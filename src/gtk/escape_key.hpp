#pragma once

#include <gtk/gtk.h>

#include <functional>

namespace vd::shell::gtk {

// Takes every press of Escape on `window` before any widget in it sees the key, the web view and
// whatever document holds its focus included, and calls `pressed` once for each press (not for
// the repeats of a held key).
void capture_escape(GtkWidget* window, std::function<void()> pressed);

}  // namespace vd::shell::gtk
