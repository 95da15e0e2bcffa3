/*
 * Turns a zoom given as JSON or as text into a level within the bounds, or into level 1 with a
 * problem that quotes the refused value.
 */
#include "display/zoom.hpp"

#include <glib.h>

#include <cmath>

namespace vd::shell {

namespace {

Zoom refused(const std::string& shown) {
  return {1, "the setting zoom " + shown + " is not a number from 0.25 to 5; pages are drawn at 1"};
}

bool in_range(double level) { return std::isfinite(level) && level >= kLeastZoom && level <= kMostZoom; }

}  // namespace

Zoom zoom_setting(const Json* value) {
  if (!value) return {};
  if (!value->is_number() || !in_range(value->get<double>())) return refused(value->dump());
  return {value->get<double>(), {}};
}

Zoom zoom_text(const std::string& text) {
  // Not the locale's decimal comma: the bus speaks GVariant's text.
  char* end = nullptr;
  const double level = g_ascii_strtod(text.c_str(), &end);
  // Parsing stops at the first character that is no part of a number, so "1.5x" leaves `end` on
  // the x and is refused. Empty text leaves it on the terminator, hence the test of its own.
  if (text.empty() || *end != '\0' || !in_range(level)) return refused(Json(text).dump());
  return {level, {}};
}

}  // namespace vd::shell
