#pragma once

#include "config/app_config.hpp"

namespace vd::config {

// Our default window icon: a green rounded square with a small white framed board.
WindowIcon make_window_icon();

}  // namespace vd::config
