#pragma once

#include <gtk/gtk.h>

#include <string>

#include "base/result.hpp"

namespace vd::shell::gtk {

// A PNG of what `window` shows, at its size, drawn by the window's own renderer: from its last frame, or,
// while a redraw is pending and that frame is gone, from the next one, which the main loop is run for (at
// most 2 s).
Result<std::string> window_png(GtkWidget* window);

}  // namespace vd::shell::gtk
