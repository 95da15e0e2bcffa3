/*
 * Maps a path's extension to a MIME type, ignoring ASCII case, with a generic binary type for
 * whatever the table lacks.
 */
#pragma once

#include <array>
#include <string_view>
#include <utility>

namespace vd::content {

// The type a file is served as, chosen by its extension when the asset set is built.
constexpr std::string_view content_type_for(std::string_view path) {
  constexpr std::array<std::pair<std::string_view, std::string_view>, 8> kTypes{{
      {".html", "text/html"},
      {".js", "text/javascript"},
      {".css", "text/css"},
      {".ttf", "application/font-sfnt"},
      {".png", "image/png"},
      {".svg", "image/svg+xml"},
      {".json", "application/json"},
      {".woff2", "font/woff2"},
  }};
  // The folders go first, so that the dot in "/v1.2/readme" is not taken for the start of an
  // extension.
  const auto slash = path.rfind('/');
  const auto name = slash == std::string_view::npos ? path : path.substr(slash + 1);
  const auto dot = name.rfind('.');
  // A leading dot alone makes no extension: ".css" gets the generic type, while "x.min.JS" yields
  // ".JS" and matches ".js".
  if (dot == std::string_view::npos || dot == 0) return "application/octet-stream";
  const auto ext = name.substr(dot);
  for (const auto& [suffix, type] : kTypes) {
    if (ext.size() != suffix.size()) continue;
    bool same = true;
    for (std::size_t i = 0; i < ext.size() && same; ++i) {
      const char c = ext[i] >= 'A' && ext[i] <= 'Z' ? static_cast<char>(ext[i] - 'A' + 'a') : ext[i];
      same = c == suffix[i];
    }
    if (same) return type;
  }
  return "application/octet-stream";
}

}  // namespace vd::content
