/*
 * Gives the page a script for calling the host, then checks and decodes what that script posts
 * back. The secret from make_bridge_secret is written into the script by page_bridge_script and
 * comes back with every message, so parse_page_message must be given the same value. A message
 * that passes is either a console line or a named call with a JSON or byte payload. encode_outcome
 * forms the text from which the script settles the call's promise. is_page_origin stands apart
 * from this exchange and tells whether a URI belongs to the page's origin.
 */
#include "shell/page_bridge.hpp"

#include <unistd.h>

#include <array>
#include <cstdint>
#include <stdexcept>

namespace vd::shell {

// Turns 32 random bytes into 64 lowercase hex digits, high half first, so the byte 0xA7 becomes
// "a7". It throws rather than return a weaker value when the system gives no random bytes.
std::string make_bridge_secret() {
  std::array<unsigned char, 32> bytes{};
  if (getentropy(bytes.data(), bytes.size()) != 0) throw std::runtime_error("no system random source");
  static constexpr char kHex[] = "0123456789abcdef";
  std::string secret;
  for (unsigned char b : bytes) {
    secret.push_back(kHex[b >> 4]);
    secret.push_back(kHex[b & 15]);
  }
  return secret;
}

namespace {

// Outside the top window, at another origin or without the message channel, the script returns
// before it defines anything. SECRET and the callbacks stay in the closure; the page gets only the
// frozen object. A callback registered with `once` is deleted before it runs, so a second run with
// its id does nothing. A view on a buffer sends just its own bytes, not the whole buffer.
constexpr std::string_view kScript = R"JS((function () {
  "use strict";
  var ORIGIN = @ORIGIN@;
  var href = String(window.location.href);
  if (window.top !== window || !(href === ORIGIN || href.indexOf(ORIGIN + "/") === 0)) return;
  var channel = window.webkit && window.webkit.messageHandlers && window.webkit.messageHandlers[@CHANNEL@];
  if (!channel) return;
  var post = channel.postMessage.bind(channel);
  var SECRET = @SECRET@;
  var callbacks = new Map();
  var nextCallback = 1;

  function transformCallback(fn, once) {
    var id = nextCallback++;
    callbacks.set(id, { fn: fn, once: !!once });
    return id;
  }
  function unregisterCallback(id) {
    callbacks.delete(id);
  }
  function run(id, data) {
    var entry = callbacks.get(id);
    if (!entry) return;
    if (entry.once) callbacks.delete(id);
    entry.fn(data);
  }
  function payloadOf(args) {
    if (args instanceof ArrayBuffer) return { bytes: Array.from(new Uint8Array(args)) };
    if (ArrayBuffer.isView(args)) {
      return { bytes: Array.from(new Uint8Array(args.buffer, args.byteOffset, args.byteLength)) };
    }
    return { json: args === undefined ? {} : args };
  }
  function invoke(name, args, options) {
    return new Promise(function (resolve, reject) {
      var text = JSON.stringify({ secret: SECRET, name: String(name), payload: payloadOf(args), options: options === undefined ? null : options });
      post(text).then(function (answer) {
        var outcome = JSON.parse(answer);
        if (outcome.ok) resolve(outcome.value);
        else reject(outcome.value);
      }, function (error) {
        reject(String(error && error.message !== undefined ? error.message : error));
      });
    });
  }
  // The page's console lines go to the host's standard output, where operators look for them.
  ["log", "info", "warn", "error", "debug"].forEach(function (level) {
    var original = console[level];
    console[level] = function () {
      var text = Array.prototype.map.call(arguments, function (value) {
        if (typeof value === "string") return value;
        try {
          var json = JSON.stringify(value);
          return json === undefined ? String(value) : json;
        } catch (e) {
          return String(value);
        }
      }).join(" ");
      post(JSON.stringify({ secret: SECRET, console: level, text: text })).catch(function () {});
      return original.apply(console, arguments);
    };
  });
  Object.defineProperty(window, @GLOBAL@, {
    value: Object.freeze({ invoke: invoke, transformCallback: transformCallback, unregisterCallback: unregisterCallback, __run: run }),
    writable: false, configurable: false, enumerable: false
  });
})();
)JS";

// Only the first occurrence is replaced, so kScript must hold each placeholder once. A missing one
// is a programming error and throws.
void replace(std::string& text, std::string_view what, std::string_view with) {
  auto at = text.find(what);
  if (at == std::string::npos) throw std::logic_error("bridge script placeholder missing");
  text.replace(at, what.size(), with);
}

// Compares without an early exit, so the time taken says nothing about the secret.
bool same_secret(std::string_view a, std::string_view b) {
  // The loop below indexes both texts by the length of `a`, so unequal lengths have to end here.
  if (a.size() != b.size()) return false;
  unsigned char diff = 0;
  // XOR gives 0 only for equal bytes and OR keeps every bit once set: 'a' against 'b' leaves 3 in
  // diff, whatever follows.
  for (std::size_t i = 0; i < a.size(); ++i) diff |= static_cast<unsigned char>(a[i] ^ b[i]);
  return diff == 0;
}

}  // namespace

std::string page_bridge_script(std::string_view secret, std::string_view page_origin) {
  std::string script(kScript);
  // The placeholders stand without quotes in the script. dump() supplies the quotes and escapes,
  // so a quote or backslash in a value cannot end the string literal early.
  replace(script, "@ORIGIN@", Json(std::string(page_origin)).dump());
  replace(script, "@CHANNEL@", Json(std::string(kBridgeChannel)).dump());
  replace(script, "@SECRET@", Json(std::string(secret)).dump());
  replace(script, "@GLOBAL@", Json(std::string(kBridgeGlobal)).dump());
  return script;
}

Result<PageMessage> parse_page_message(std::string_view text, std::string_view secret) {
  using R = Result<PageMessage>;
  // With exceptions turned off, bad JSON comes back as a discarded value and is refused like any
  // other malformed message.
  Json message = Json::parse(text, nullptr, false);
  if (message.is_discarded() || !message.is_object()) return R::failure("malformed message");
  // The secret is checked before any other field is looked at, and its type before get_ref, which
  // throws on anything but a string.
  auto s = message.find("secret");
  if (s == message.end() || !s->is_string() || !same_secret(s->get_ref<const std::string&>(), secret)) {
    return R::failure("unsigned message");
  }
  // The presence of "console" alone decides the kind: a message that also has a "name" is still
  // taken as a console line.
  if (auto level = message.find("console"); level != message.end()) {
    auto text = message.find("text");
    if (!level->is_string() || text == message.end() || !text->is_string()) return R::failure("malformed message");
    PageMessage line;
    line.console_level = level->get<std::string>();
    line.console_text = text->get<std::string>();
    return line;
  }
  auto name = message.find("name");
  auto payload = message.find("payload");
  if (name == message.end() || !name->is_string() || payload == message.end() || !payload->is_object()) {
    return R::failure("malformed message");
  }
  // "json" wins when a payload holds both forms. Its value may be of any JSON type, null included.
  if (auto json = payload->find("json"); json != payload->end()) return PageMessage{name->get<std::string>(), *json, {}, {}};
  auto bytes = payload->find("bytes");
  if (bytes == payload->end() || !bytes->is_array()) return R::failure("malformed message");
  Bytes body;
  body.reserve(bytes->size());
  for (const auto& b : *bytes) {
    // Negative numbers and fractions are not unsigned, so they fail here as 256 does. One bad
    // element refuses the whole message, and the cast below never cuts a value short.
    if (!b.is_number_unsigned() || b.get<std::uint64_t>() > 255) return R::failure("malformed message");
    body.push_back(static_cast<std::uint8_t>(b.get<std::uint64_t>()));
  }
  return PageMessage{name->get<std::string>(), std::move(body), {}, {}};
}

std::string encode_outcome(const Outcome& outcome) {
  Json answer{{"ok", outcome.ok}, {"value", outcome.value}};
  // Invalid UTF-8 in a value is replaced by U+FFFD; the default handler would throw, and the
  // page's promise would get no answer from here.
  return answer.dump(-1, ' ', false, Json::error_handler_t::replace);
}

bool is_page_origin(std::string_view uri, std::string_view page_origin) {
  if (uri.substr(0, page_origin.size()) != page_origin) return false;
  auto rest = uri.substr(page_origin.size());
  // The prefix alone is not enough: for an origin ending in ":80", a URI with ":8080" also starts
  // with it, but its rest begins with '8' and is refused.
  return rest.empty() || rest[0] == '/' || rest[0] == '?' || rest[0] == '#';
}

}  // namespace vd::shell
