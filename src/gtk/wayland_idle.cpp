#include "gtk/wayland_idle.hpp"

#include <gdk/wayland/gdkwayland.h>
#include <wayland-client.h>

#include <cstring>

#include "idle-inhibit-unstable-v1-client-protocol.h"

namespace vd::shell::gtk {

namespace {

void on_global(void* data, wl_registry* registry, uint32_t name, const char* interface, uint32_t) {
  auto** manager = static_cast<zwp_idle_inhibit_manager_v1**>(data);
  if (*manager || std::strcmp(interface, zwp_idle_inhibit_manager_v1_interface.name) != 0) return;
  *manager = static_cast<zwp_idle_inhibit_manager_v1*>(
      wl_registry_bind(registry, name, &zwp_idle_inhibit_manager_v1_interface, 1));
}

void on_global_remove(void*, wl_registry*, uint32_t) {}

constexpr wl_registry_listener kRegistryListener = {on_global, on_global_remove};

// Asks the compositor for its idle inhibit manager. The round trip runs on a queue of its own, so
// that no event meant for GDK is dispatched here, out of GDK's order.
zwp_idle_inhibit_manager_v1* bind_manager(wl_display* display) {
  wl_event_queue* queue = wl_display_create_queue(display);
  auto* wrapped = static_cast<wl_display*>(wl_proxy_create_wrapper(display));
  wl_proxy_set_queue(reinterpret_cast<wl_proxy*>(wrapped), queue);
  wl_registry* registry = wl_display_get_registry(wrapped);
  zwp_idle_inhibit_manager_v1* manager = nullptr;
  wl_registry_add_listener(registry, &kRegistryListener, &manager);
  wl_display_roundtrip_queue(display, queue);
  // The manager and its inhibitors receive no events; they leave the private queue before it goes.
  if (manager) wl_proxy_set_queue(reinterpret_cast<wl_proxy*>(manager), nullptr);
  wl_registry_destroy(registry);
  wl_proxy_wrapper_destroy(wrapped);
  wl_event_queue_destroy(queue);
  return manager;
}

}  // namespace

WaylandIdleInhibit::WaylandIdleInhibit(GtkWindow* window) : window_(window) {
  GdkDisplay* display = gtk_widget_get_display(GTK_WIDGET(window_));
  if (!display || !GDK_IS_WAYLAND_DISPLAY(display)) return;
  display_ = gdk_wayland_display_get_wl_display(display);
  manager_ = bind_manager(display_);
}

WaylandIdleInhibit::~WaylandIdleInhibit() {
  hold(false);
  if (manager_) {
    zwp_idle_inhibit_manager_v1_destroy(manager_);
    wl_display_flush(display_);
  }
}

void WaylandIdleInhibit::hold(bool on) {
  if (!manager_ || on == (inhibitor_ != nullptr)) return;
  if (on) {
    // The inhibit belongs to the surface; before the window is shown there is none to name.
    GdkSurface* surface = gtk_native_get_surface(GTK_NATIVE(window_));
    if (!surface || !GDK_IS_WAYLAND_SURFACE(surface)) return;
    inhibitor_ = zwp_idle_inhibit_manager_v1_create_inhibitor(manager_, gdk_wayland_surface_get_wl_surface(surface));
  } else {
    zwp_idle_inhibitor_v1_destroy(inhibitor_);
    inhibitor_ = nullptr;
  }
  wl_display_flush(display_);
}

}  // namespace vd::shell::gtk
