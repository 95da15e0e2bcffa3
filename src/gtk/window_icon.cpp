#include "gtk/window_icon.hpp"

#include <X11/Xatom.h>
#include <gdk/x11/gdkx.h>

#include <vector>

namespace vd::shell::gtk {

namespace {

// _NET_WM_ICON: width, height, then ARGB pixels, each in a long whatever the long's width.
std::vector<unsigned long> net_wm_icon(const config::WindowIcon& icon) {
  std::vector<unsigned long> data{icon.width, icon.height};
  for (std::size_t i = 0; i < std::size_t{icon.width} * icon.height; ++i) {
    using Long = unsigned long;
    const auto* p = &icon.rgba[i * 4];
    data.push_back((Long{p[3]} << 24) | (Long{p[0]} << 16) | (Long{p[1]} << 8) | Long{p[2]});
  }
  return data;
}

void set_icon(GtkWidget* widget, gpointer data) {
  GdkSurface* surface = gtk_native_get_surface(GTK_NATIVE(widget));
  if (!surface || !GDK_IS_X11_SURFACE(surface)) return;
  Display* display = gdk_x11_display_get_xdisplay(gdk_surface_get_display(surface));
  const auto pixels = net_wm_icon(*static_cast<const config::WindowIcon*>(data));
  XChangeProperty(display, gdk_x11_surface_get_xid(surface), XInternAtom(display, "_NET_WM_ICON", False), XA_CARDINAL,
                  32, PropModeReplace, reinterpret_cast<const unsigned char*>(pixels.data()),
                  static_cast<int>(pixels.size()));
}

}  // namespace

void apply_window_icon(GtkWindow* window, const config::WindowIcon& icon) {
  // The configuration outlives every window, so the icon can be handed over by address.
  gpointer data = const_cast<config::WindowIcon*>(&icon);
  g_signal_connect_after(window, "realize", G_CALLBACK(set_icon), data);
  if (gtk_widget_get_realized(GTK_WIDGET(window))) set_icon(GTK_WIDGET(window), data);
}

}  // namespace vd::shell::gtk
