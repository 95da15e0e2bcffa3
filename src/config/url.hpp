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

}  // namespace vd::config
