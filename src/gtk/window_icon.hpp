#pragma once

#include <gtk/gtk.h>

#include "config/app_config.hpp"

namespace vd::shell::gtk {

// Gives the window the configured icon's pixels. GTK 4 takes icons only by theme name, so on X11 the
// pixels go to the window manager directly; elsewhere the window keeps the desktop's default.
void apply_window_icon(GtkWindow* window, const config::WindowIcon& icon);

}  // namespace vd::shell::gtk
