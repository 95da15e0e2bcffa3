/*
 * Writes JSON values as text in a fixed layout and reads a store's text back through the JSON
 * library. put_value and put_object call each other, one level deeper for each container, and
 * append to one shared string. That recursion takes stack for each level, which is why
 * decode_store refuses text that nests too deep and nests_deeper_than lets callers test a value
 * first.
 */
#include "store/store_format.hpp"

#include <charconv>
#include <cmath>
#include <cstdio>
#include <utility>
#include <vector>

#include "base/json.hpp"

namespace vd::store {

namespace {

void put_indent(std::string& out, int depth) { out.append(static_cast<std::size_t>(depth) * 2, ' '); }

void put_string(std::string& out, std::string_view text) {
  out += '"';
  for (char ch : text) {
    // Where char is signed, the bytes of non-ASCII UTF-8 are negative and would pass for control
    // characters below 0x20.
    auto c = static_cast<unsigned char>(ch);
    switch (c) {
      case '"':
        out += "\\\"";
        break;
      case '\\':
        out += "\\\\";
        break;
      case '\b':
        out += "\\b";
        break;
      case '\f':
        out += "\\f";
        break;
      case '\n':
        out += "\\n";
        break;
      case '\r':
        out += "\\r";
        break;
      case '\t':
        out += "\\t";
        break;
      default:
        if (c < 0x20) {
          char buf[8];
          std::snprintf(buf, sizeof buf, "\\u%04x", c);
          out += buf;
        } else {
          out += ch;
        }
    }
  }
  out += '"';
}

// Shortest text that reads back to the same double. A whole value comes out without a decimal point
// whenever that is the shorter form (7200000, 9007199254740992); exponents lose "+" and leading zeros.
void put_double(std::string& out, double d) {
  if (!std::isfinite(d)) {
    out += "null";  // JSON has no such numbers
    return;
  }
  if (d == 0 && std::signbit(d)) {
    out += "-0.0";  // "-0" would read back as the integer 0
    return;
  }
  char buf[64];
  // The shortest form of a double takes at most 24 characters, so the buffer cannot run out and
  // `ec` is not looked at.
  auto [end, ec] = std::to_chars(buf, buf + sizeof buf, d);
  std::string_view text(buf, static_cast<std::size_t>(end - buf));
  auto e = text.find('e');
  if (e == std::string_view::npos) {
    out += text;
    return;
  }
  // For 100000 the text is "1e+05": "1e" is copied, the plus and the zero are skipped, and "5"
  // makes it 1e5. 1e-07 keeps its minus and becomes 1e-7. The last digit is never skipped.
  out += text.substr(0, e + 1);
  std::size_t i = e + 1;
  if (text[i] == '+') {
    ++i;
  } else if (text[i] == '-') {
    out += '-';
    ++i;
  }
  while (i + 1 < text.size() && text[i] == '0') ++i;
  out += text.substr(i);
}

void put_value(std::string& out, const Json& value, int depth);

void put_object(std::string& out, const Entries& members, int depth) {
  if (members.empty()) {
    out += "{}";
    return;
  }
  out += '{';
  bool first = true;
  for (const auto& [key, member] : members) {
    if (!first) out += ',';
    first = false;
    out += '\n';
    put_indent(out, depth + 1);
    put_string(out, key);
    out += ": ";
    put_value(out, member, depth + 1);
  }
  out += '\n';
  put_indent(out, depth);
  out += '}';
}

void put_value(std::string& out, const Json& value, int depth) {
  switch (value.type()) {
    case Json::value_t::object:
      // Entries is the library's own object type, so the members are used in place and not copied.
      put_object(out, value.get_ref<const Entries&>(), depth);
      break;
    case Json::value_t::array: {
      const auto& items = value.get_ref<const Json::array_t&>();
      if (items.empty()) {
        out += "[]";
        break;
      }
      out += '[';
      for (std::size_t i = 0; i < items.size(); ++i) {
        if (i != 0) out += ',';
        out += '\n';
        put_indent(out, depth + 1);
        put_value(out, items[i], depth + 1);
      }
      out += '\n';
      put_indent(out, depth);
      out += ']';
      break;
    }
    case Json::value_t::string:
      put_string(out, value.get_ref<const std::string&>());
      break;
    case Json::value_t::boolean:
      out += value.get<bool>() ? "true" : "false";
      break;
    case Json::value_t::number_integer:
      out += std::to_string(value.get<std::int64_t>());
      break;
    case Json::value_t::number_unsigned:
      out += std::to_string(value.get<std::uint64_t>());
      break;
    case Json::value_t::number_float:
      put_double(out, value.get<double>());
      break;
    default:
      out += "null";
      break;  // null; binary and discarded values never come from parsed JSON
  }
}

}  // namespace

std::string encode_store(const Entries& entries) {
  std::string out;
  put_object(out, entries, 0);
  return out;
}

std::string encode_value(const Json& value) {
  std::string out;
  put_value(out, value, 0);
  return out;
}

Result<Entries> decode_store(std::string_view text) {
  // Counted on the text itself, before a tree of that depth is built.
  if (json_text_nests_deeper_than(text, kMaxNesting)) {
    return Result<Entries>::failure("the store file nests deeper than " + std::to_string(kMaxNesting) + " levels");
  }
  Json parsed = Json::parse(text, nullptr, /*allow_exceptions=*/false);
  // Also the discarded value of a failed parse.
  if (!parsed.is_object()) return Result<Entries>::failure("the store file does not hold a JSON object");
  // Moves the members out of the tree, which is about to be destroyed, instead of copying them.
  return std::move(parsed.get_ref<Entries&>());
}

// Each waiting value is paired with the number of containers around it, so a value of any depth
// costs heap and not stack. For [[1]] with `levels` 1, the outer array gives 0 + 1 = 1, which is
// allowed, and the inner one 1 + 1 = 2, which returns true. A plain number or string has no levels
// and passes even with `levels` 0.
bool nests_deeper_than(const Json& value, std::size_t levels) {
  std::vector<std::pair<const Json*, std::size_t>> todo{{&value, 0}};
  while (!todo.empty()) {
    auto [item, depth] = todo.back();
    todo.pop_back();
    if (!item->is_structured()) continue;
    if (depth + 1 > levels) return true;
    for (const auto& child : *item) todo.emplace_back(&child, depth + 1);
  }
  return false;
}

}  // namespace vd::store
