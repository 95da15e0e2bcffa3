#pragma once

#include <gtk/gtk.h>

#include "config/app_config.hpp"

namespace vd::shell::gtk {

// The standard menu bar and its application actions (About, Quit on Ctrl+Q).
void install_default_menu(GtkApplication* application, const config::Identity& identity);

// The window's own actions behind the menu: close, full screen, minimise, maximise, and the
// editing commands, which act on the web view that holds the window's focus.
void install_window_actions(GtkApplicationWindow* window);

}  // namespace vd::shell::gtk
