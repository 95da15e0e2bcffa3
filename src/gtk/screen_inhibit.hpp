#pragma once

#include <gtk/gtk.h>

#include <memory>

#include "gtk/wayland_idle.hpp"

namespace vd::shell::gtk {

// Keeps the screen from blanking while held: the desktop session's idle inhibit where there is one,
// on X11 the server's own screen saver and DPMS, which a display box without a session has, and on
// Wayland the compositor's idle inhibit, which a kiosk compositor offers without a session.
class ScreenInhibit {
 public:
  ScreenInhibit(GtkApplication* application, GtkWindow* window)
      : application_(application), window_(window), wayland_(std::make_unique<WaylandIdleInhibit>(window)) {}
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
  std::unique_ptr<WaylandIdleInhibit> wayland_;
};

}  // namespace vd::shell::gtk
