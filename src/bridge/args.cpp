/*
 * Reads named arguments out of a command's payload and words the failures. The typed readers go
 * through lookup, which tells a bytes payload from a missing key and leaves the actual search to
 * optional. The search hands out pointers into the payload, while the typed readers return copies.
 * An error is finished text from the start, and each reader only rewraps it in its own Result
 * type.
 */
#include "bridge/args.hpp"

#include <limits>

namespace vd::shell {

std::string invalid_args(std::string_view command, std::string_view key, std::string_view detail) {
  std::string text = "invalid args `";
  text.append(key).append("` for command `").append(command).append("`: ").append(detail);
  return text;
}

std::string describe(const Json& value) {
  switch (value.type()) {
    case Json::value_t::null:
      return "null";
    case Json::value_t::boolean:
      return std::string("boolean `") + (value.get<bool>() ? "true" : "false") + "`";
    case Json::value_t::number_integer:
    case Json::value_t::number_unsigned:
      return "integer `" + value.dump() + "`";
    case Json::value_t::number_float:
      return "floating point `" + value.dump() + "`";
    case Json::value_t::string:
      // dump adds the quotes and escapes, so the text main reads as string "main".
      return "string " + value.dump();
    case Json::value_t::array:
      return "a sequence";
    case Json::value_t::object:
      return "a map";
    default:
      return "a value";
  }
}

Result<const Json*> Args::lookup(std::string_view key) const {
  if (std::holds_alternative<Bytes>(*payload_)) {
    std::string detail = "command " + command_ + " expected a value for key " + std::string(key) +
                         " but the IPC call used a bytes payload";
    return Result<const Json*>::failure(invalid_args(command_, key, detail));
  }
  // A JSON payload that is not an object also ends here as a missing key, while a key holding null
  // counts as found.
  const Json* found = optional(key);
  if (!found) {
    return Result<const Json*>::failure(
        invalid_args(command_, key, "command " + command_ + " missing required key " + std::string(key)));
  }
  return found;
}

const Json* Args::optional(std::string_view key) const {
  const auto* json = std::get_if<Json>(payload_);
  if (!json || !json->is_object()) return nullptr;
  auto it = json->find(key);
  return it == json->end() ? nullptr : &*it;
}

// Builds only a failure; readers of other types take its error() text. For an array where u32 is
// expected, the detail is: invalid type: a sequence, expected u32.
Result<Json> Args::mismatch(std::string_view key, const Json& found, std::string_view expected) const {
  return Result<Json>::failure(
      invalid_args(command_, key, "invalid type: " + describe(found) + ", expected " + std::string(expected)));
}

Result<Json> Args::value(std::string_view key) const {
  auto found = lookup(key);
  if (!found) return Result<Json>::failure(found.error());
  // The first star opens the Result, the second follows the pointer, and the caller gets a copy.
  return **found;
}

Result<std::string> Args::string(std::string_view key, std::string_view expected) const {
  auto found = lookup(key);
  if (!found) return Result<std::string>::failure(found.error());
  if (!(*found)->is_string()) return Result<std::string>::failure(mismatch(key, **found, expected).error());
  return (*found)->get<std::string>();
}

Result<std::uint32_t> Args::u32(std::string_view key) const {
  auto found = lookup(key);
  if (!found) return Result<std::uint32_t>::failure(found.error());
  const Json& v = **found;
  if (v.is_number_integer()) {
    // Parsed JSON keeps non-negative integers unsigned, values built in code are signed.
    bool fits = v.is_number_unsigned()
                    ? v.get<std::uint64_t>() <= std::numeric_limits<std::uint32_t>::max()
                    : v.get<std::int64_t>() >= 0 && v.get<std::int64_t>() <= std::numeric_limits<std::uint32_t>::max();
    if (fits) return static_cast<std::uint32_t>(v.get<std::int64_t>());
    return Result<std::uint32_t>::failure(
        invalid_args(command_, key, "invalid value: " + describe(v) + ", expected u32"));
  }
  return Result<std::uint32_t>::failure(mismatch(key, v, "u32").error());
}

}  // namespace vd::shell
