#include "content/answer.hpp"

#include <glib.h>

#include <array>
#include <optional>

#include "content/decode.hpp"

namespace vd::content {
namespace {

// The path part of the address: after "scheme://host", before any query or fragment.
std::string_view request_path(std::string_view uri) {
  uri = uri.substr(0, uri.find_first_of("?#"));
  const auto sep = uri.find("://");
  if (sep == std::string_view::npos) return uri;
  const auto slash = uri.find('/', sep + 3);
  return slash == std::string_view::npos ? std::string_view{} : uri.substr(slash);
}

// The file name the address asks for ("index.html" for the root), or nullopt when the path does not
// percent-decode.
std::optional<std::string> page_name(std::string_view uri) {
  auto path = request_path(uri);
  if (!path.empty() && path.back() == '/') path.remove_suffix(1);
  char* raw = g_uri_unescape_string(std::string(path).c_str(), nullptr);
  if (raw == nullptr) return std::nullopt;
  std::string name(raw);
  g_free(raw);
  if (!name.empty() && name.front() == '/') name.erase(0, 1);
  if (name.empty()) name = "index.html";
  return name;
}

Response serve(const Asset& asset, std::string_view content_type) {
  auto body = decode(asset);
  if (!body) return {500, "text/plain", {}};
  return {200, std::string(content_type), std::move(*body)};
}

}  // namespace

Response answer(const AssetSet& assets, std::string_view uri) {
  if (const auto name = page_name(uri)) {
    const std::string base = "/" + *name;
    for (const auto& key : std::array{base, base + ".html", base + "/index.html"}) {
      if (const Asset* asset = assets.find(key)) return serve(*asset, asset->content_type);
    }
  }
  if (const Asset* index = assets.find("/index.html")) return serve(*index, "text/html");
  return {404, "text/plain", {}};
}

}  // namespace vd::content
