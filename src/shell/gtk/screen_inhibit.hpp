#pragma once

#include <gtk/gtk.h>

namespace vd::shell::gtk {

// Keeps the screen from blanking while held: the desktop session's idle inhibit where there is one,
// and on X11 the server's own screen saver and DPMS, which a display box without a session has.
class ScreenInhibit {
 public:
  ScreenInhibit(GtkApplication* application, GtkWindow* window) : application_(application), window_(window) {}
  ~ScreenInhibit() { hold(false); }
  ScreenInhibit(const ScreenInhibit&) = delete;
  ScreenInhibit& operator=(const ScreenInhibit&) = delete;

  void hold(bool on);

 private:
  void suspend_x11(bool on);

  GtkApplication* application_;
  GtkWindow* window_;
  bool held_ = false;
  guint cookie_ = 0;
};

}  // namespace vd::shell::gtk
