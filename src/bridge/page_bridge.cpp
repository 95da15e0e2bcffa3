/*
 * Builds the script that gives a page its bridge and reads the messages that come back.
 * make_bridge_secret yields the secret both sides must share: page_bridge_script writes it into
 * the script, and parse_page_message demands it from each message. Parsing runs its cheap tests on
 * the raw text first, then returns one of four shapes: a console line, a display state, a content
 * load or a command. encode_outcome writes the answer to a command.
 */
#include "bridge/page_bridge.hpp"

#include <unistd.h>

#include <array>
#include <cstdint>
#include <stdexcept>

#include "bridge/scripts.hpp"

namespace vd::shell {

std::string make_bridge_secret() {
  std::array<unsigned char, 32> bytes{};
  if (getentropy(bytes.data(), bytes.size()) != 0) throw std::runtime_error("no system random source");
  static constexpr char kHex[] = "0123456789abcdef";
  std::string secret;
  for (unsigned char b : bytes) {
    // High half first: byte 167 becomes a7, so the 32 bytes make 64 digits.
    secret.push_back(kHex[b >> 4]);
    secret.push_back(kHex[b & 15]);
  }
  return secret;
}

namespace {

void replace(std::string& text, std::string_view what, std::string_view with) {
  auto at = text.find(what);
  // Only the first occurrence is replaced, and a template without the placeholder throws.
  if (at == std::string::npos) throw std::logic_error("bridge script placeholder missing");
  text.replace(at, what.size(), with);
}

// Compares without an early exit, so the time taken says nothing about the secret.
bool same_secret(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  unsigned char diff = 0;
  // A differing byte sets bits in diff that later bytes cannot clear, so 0 at the end means equal.
  for (std::size_t i = 0; i < a.size(); ++i) diff |= static_cast<unsigned char>(a[i] ^ b[i]);
  return diff == 0;
}

}  // namespace

std::string with_bridge_global(std::string_view script) {
  std::string text(script);
  // dump supplies the quotes and escapes, so the placeholder stands for a whole string literal.
  replace(text, "@GLOBAL@", Json(std::string(kBridgeGlobal)).dump());
  return text;
}

std::string_view start_mode_name(StartMode mode) {
  switch (mode) {
    case StartMode::Off:
      return "off";
    case StartMode::Recover:
      return "recover";
    case StartMode::Normal:
      break;
  }
  return "normal";
}

std::string page_bridge_script(std::string_view secret, std::string_view page_origin, StartMode start) {
  std::string script(kPageBridgeScript);
  replace(script, "@START@", Json(std::string(start_mode_name(start))).dump());
  replace(script, "@ORIGIN@", Json(std::string(page_origin)).dump());
  replace(script, "@CHANNEL@", Json(std::string(kBridgeChannel)).dump());
  replace(script, "@SECRET@", Json(std::string(secret)).dump());
  return with_bridge_global(script);
}

// The closing quote is part of the prefix, so a longer secret that merely starts the same does not
// match.
std::string page_message_prefix(std::string_view secret) {
  // JSON.stringify of the bridge's messages, whose first member is always the secret.
  return "{\"secret\":" + Json(std::string(secret)).dump();
}

Result<PageMessage> parse_page_message(std::string_view text, std::string_view secret) {
  using R = Result<PageMessage>;
  if (text.size() > kMaxPageMessage) return R::failure("message too long");
  auto prefix = page_message_prefix(secret);
  if (!same_secret(text.substr(0, prefix.size()), prefix)) return R::failure("unsigned message");
  // Runs before the parse, so the depth is bounded before a tree is built.
  if (json_text_nests_deeper_than(text, kMaxPageMessageNesting)) return R::failure("malformed message");
  // With exceptions off, bad JSON comes back as a discarded value.
  Json message = Json::parse(text, nullptr, false);
  if (message.is_discarded() || !message.is_object()) return R::failure("malformed message");
  auto s = message.find("secret");
  // The prefix alone is not enough: a later duplicate secret member would replace the first one in
  // the parsed object.
  if (s == message.end() || !s->is_string() || !same_secret(s->get_ref<const std::string&>(), secret)) {
    return R::failure("unsigned message");
  }
  // The members are tried in this order, so a message with both console and name is a console
  // line.
  if (auto level = message.find("console"); level != message.end()) {
    auto text = message.find("text");
    if (!level->is_string() || text == message.end() || !text->is_string()) return R::failure("malformed message");
    PageMessage line;
    line.console_level = level->get<std::string>();
    line.console_text = text->get<std::string>();
    return line;
  }
  if (auto on = message.find("display"); on != message.end()) {
    if (!on->is_boolean()) return R::failure("malformed message");
    PageMessage state;
    state.display = on->get<bool>();
    return state;
  }
  if (auto url = message.find("content"); url != message.end()) {
    if (!url->is_string()) return R::failure("malformed message");
    PageMessage load;
    load.content = url->get<std::string>();
    if (auto period = message.find("period"); period != message.end()) {
      if (!period->is_number() || period->get<double>() < 0) return R::failure("malformed message");
      load.period_ms = static_cast<std::uint64_t>(period->get<double>());
    }
    return load;
  }
  auto name = message.find("name");
  auto payload = message.find("payload");
  if (name == message.end() || !name->is_string() || payload == message.end() || !payload->is_object()) {
    return R::failure("malformed message");
  }
  // json wins when both forms are present, and its value may be of any JSON type.
  if (auto json = payload->find("json"); json != payload->end())
    return PageMessage{name->get<std::string>(), *json, {}, {}, {}, {}};
  auto bytes = payload->find("bytes");
  if (bytes == payload->end() || !bytes->is_array()) return R::failure("malformed message");
  Bytes body;
  body.reserve(bytes->size());
  for (const auto& b : *bytes) {
    // Parsed non-negative integers are unsigned, so a single -1, 1.5 or 256 refuses the whole
    // message.
    if (!b.is_number_unsigned() || b.get<std::uint64_t>() > 255) return R::failure("malformed message");
    body.push_back(static_cast<std::uint8_t>(b.get<std::uint64_t>()));
  }
  return PageMessage{name->get<std::string>(), std::move(body), {}, {}, {}, {}};
}

std::string encode_outcome(const Outcome& outcome) {
  Json answer{{"ok", outcome.ok}, {"value", outcome.value}};
  // Invalid UTF-8 in a value is replaced instead of making dump throw.
  return answer.dump(-1, ' ', false, Json::error_handler_t::replace);
}

bool is_page_origin(std::string_view uri, std::string_view page_origin) {
  if (uri.substr(0, page_origin.size()) != page_origin) return false;
  auto rest = uri.substr(page_origin.size());
  // The origin must end where the match ends: if it ends in main, then main/x passes and main2
  // does not.
  return rest.empty() || rest[0] == '/' || rest[0] == '?' || rest[0] == '#';
}

}  // namespace vd::shell
