#include "config/url.hpp"

#include <glib.h>

namespace vd::config {

std::optional<Url> parse_url(std::string_view text) {
  GUri* uri = g_uri_parse(std::string(text).c_str(), G_URI_FLAGS_NONE, nullptr);
  if (uri == nullptr) return std::nullopt;
  const char* host = g_uri_get_host(uri);
  Url url{g_uri_get_scheme(uri), host ? host : "", g_uri_get_port(uri), g_uri_get_path(uri), {}};
  char* normalised = g_uri_to_string(uri);
  url.text = normalised;
  g_free(normalised);
  g_uri_unref(uri);
  return url;
}

}  // namespace vd::config
