#pragma once

#include <gtk/gtk.h>

#include <string>

#include "base/result.hpp"

namespace vd::shell::gtk {

// A PNG of what `window` showed at its last frame, at its size, drawn by the window's own renderer.
Result<std::string> window_png(GtkWidget* window);

}  // namespace vd::shell::gtk
