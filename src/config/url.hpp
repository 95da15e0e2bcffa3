#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace vd::config {

struct Url {
  std::string scheme;
  std::string host;
  int port = -1;  // -1 when the address names none
  std::string path;
  std::string text;  // the normalised address
};

// An absolute address; nullopt when GLib cannot parse it.
std::optional<Url> parse_url(std::string_view text);

// Whether `text` is a web address, http or https in any case: what the display may show. The one
// answer to that question, for the page's settings, the content view and its policy alike.
bool is_web_address(std::string_view text);

// Whether two absolute addresses share scheme, host and port (a scheme's default port named or not);
// false when either is no absolute address.
bool same_origin(std::string_view a, std::string_view b);

}  // namespace vd::config
