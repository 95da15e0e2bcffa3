#include "gtk/screen_inhibit.hpp"

#include <X11/extensions/scrnsaver.h>
#include <gdk/x11/gdkx.h>

namespace vd::shell::gtk {

void ScreenInhibit::hold(bool on) {
  if (on == held_) return;
  held_ = on;
  if (on) {
    // Only a session on the bus can offer an inhibit; a bare X server has none, and GTK would
    // complain of the missing bus at every switch-on. The X11 part below holds there.
    if (g_application_get_dbus_connection(G_APPLICATION(application_)))
      cookie_ = gtk_application_inhibit(application_, window_, GTK_APPLICATION_INHIBIT_IDLE, "Die Anzeige ist an");
  } else if (cookie_) {
    gtk_application_uninhibit(application_, cookie_);
    cookie_ = 0;
  }
  suspend_x11(on);
  wayland_->hold(on);
}

void ScreenInhibit::suspend_x11(bool on) {
  GdkDisplay* display = gtk_widget_get_display(GTK_WIDGET(window_));
  if (!display || !GDK_IS_X11_DISPLAY(display)) return;
  Display* xdisplay = gdk_x11_display_get_xdisplay(display);
  int event_base = 0;
  int error_base = 0;
  if (!XScreenSaverQueryExtension(xdisplay, &event_base, &error_base)) return;
  // Suspending holds off the server's screen saver and its DPMS timeouts alike, until released or
  // until this client's connection closes.
  XScreenSaverSuspend(xdisplay, on ? True : False);
  if (on) XResetScreenSaver(xdisplay);
  XFlush(xdisplay);
}

}  // namespace vd::shell::gtk
