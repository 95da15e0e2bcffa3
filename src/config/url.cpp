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

bool is_web_address(std::string_view text) {
  const std::string copy(text);
  const char* scheme = g_uri_peek_scheme(copy.c_str());  // lower case, not to be freed
  return scheme && (g_str_equal(scheme, "http") || g_str_equal(scheme, "https"));
}

namespace {

// Scheme, host and port; empty for anything that is not an absolute address.
std::string origin_of(std::string_view text) {
  GUri* parsed = g_uri_parse(std::string(text).c_str(), G_URI_FLAGS_SCHEME_NORMALIZE, nullptr);
  if (!parsed) return {};
  // Host names are the same in any case.
  gchar* host = g_ascii_strdown(g_uri_get_host(parsed) ? g_uri_get_host(parsed) : "", -1);
  std::string origin =
      std::string(g_uri_get_scheme(parsed)) + "://" + host + ":" + std::to_string(g_uri_get_port(parsed));
  g_free(host);
  g_uri_unref(parsed);
  return origin;
}

}  // namespace

bool same_origin(std::string_view a, std::string_view b) {
  const std::string first = origin_of(a);
  return !first.empty() && first == origin_of(b);
}

}  // namespace vd::config
