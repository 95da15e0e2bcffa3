#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include "base/json.hpp"
#include "base/result.hpp"
#include "bridge/args.hpp"
#include "bridge/page_channel.hpp"
#include "bridge/reply.hpp"
#include "bridge/scripts.hpp"

namespace vd::shell {

std::string_view start_mode_name(StartMode mode);

// A fresh per-run secret from the system's cryptographic random source, as hex text. Never log it.
std::string make_bridge_secret();

// `script` with the bridge's global name put in for its placeholder @GLOBAL@.
std::string with_bridge_global(std::string_view script);

// The script installed at document start in the top-level document. It installs nothing unless the
// document belongs to `page_origin`, and it signs every message with `secret`.
std::string page_bridge_script(std::string_view secret, std::string_view page_origin,
                               StartMode start = StartMode::Normal);

// Every message of the page bridge begins with this text; the host checks it, and the length,
// before it converts or parses anything.
std::string page_message_prefix(std::string_view secret);

// One command as the page bridge sends it, or one line of the page's console.
struct PageMessage {
  std::string name;
  Payload payload;
  std::string console_level;  // not empty for a console line
  std::string console_text;
  std::optional<bool> display;         // set when the page says whether the display is on
  std::optional<std::string> content;  // set when the page asks for a fresh load of this address
  std::uint64_t period_ms = 0;         // with it, the page's period between ticks; 0 when not told
};

// Levels of arrays and objects a page message may nest: the message, its payload and the arguments
// take three, and the store takes values up to a file's limit of 512 inside them.
inline constexpr std::size_t kMaxPageMessageNesting = 1024;

// Fails for anything that is not a well-formed message carrying `secret`, and for anything longer
// than kMaxPageMessage, not beginning with the prefix or nested deeper than kMaxPageMessageNesting,
// before parsing it.
Result<PageMessage> parse_page_message(std::string_view text, std::string_view secret);

// The text the bridge resolves a call with; the page turns it back into a value or a rejection.
std::string encode_outcome(const Outcome& outcome);

// Whether `uri` is a document of the application's own content.
bool is_page_origin(std::string_view uri, std::string_view page_origin);

}  // namespace vd::shell
