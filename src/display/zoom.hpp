#pragma once

#include <string>

#include "base/json.hpp"

namespace vd::shell {

// The scale every page of the content view is drawn at (a browser's zoom: the page lays out on fewer
// CSS pixels), from the settings' "zoom": a number from kLeastZoom to kMostZoom, 1 when absent. The one
// setting the host reads itself: a big screen's scale is the box's, not the page's business.
inline constexpr double kLeastZoom = 0.25;
inline constexpr double kMostZoom = 5;

struct Zoom {
  double level = 1;
  std::string problem;  // why the value was not taken, for one line on standard error
};

// From the entry's value, or null when there is none.
Zoom zoom_setting(const Json* value);

// From a number given as text (the remote action's parameter).
Zoom zoom_text(const std::string& text);

}  // namespace vd::shell
