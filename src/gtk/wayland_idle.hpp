#pragma once

#include <gtk/gtk.h>

struct wl_display;
struct zwp_idle_inhibit_manager_v1;
struct zwp_idle_inhibitor_v1;

namespace vd::shell::gtk {

// The Wayland compositor's idle inhibit on one window's surface: while held, the output the window
// shows on is not blanked, dimmed or locked. GDK offers no API for it, so the protocol is bound on
// GDK's own connection. On any other display, or a compositor without the protocol, it does nothing.
class WaylandIdleInhibit {
 public:
  explicit WaylandIdleInhibit(GtkWindow* window);
  ~WaylandIdleInhibit();
  WaylandIdleInhibit(const WaylandIdleInhibit&) = delete;
  WaylandIdleInhibit& operator=(const WaylandIdleInhibit&) = delete;

  void hold(bool on);

 private:
  GtkWindow* window_;
  wl_display* display_ = nullptr;
  zwp_idle_inhibit_manager_v1* manager_ = nullptr;
  zwp_idle_inhibitor_v1* inhibitor_ = nullptr;
};

}  // namespace vd::shell::gtk
