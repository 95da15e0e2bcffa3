#pragma once

#include <gtk/gtk.h>

#include <functional>
#include <string>

#include "base/result.hpp"

namespace vd::shell::gtk {

// Calls `reply`, before it returns, with a PNG of what `window` shows, at its size, drawn by the window's
// own renderer: from its last frame, or, while a redraw is pending and that frame is gone, from the next
// one, which the main loop is run for (at most 2 s).
void window_png(GtkWidget* window, std::function<void(Result<std::string>)> reply);

}  // namespace vd::shell::gtk
