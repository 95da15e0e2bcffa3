#include "gtk/output_power.hpp"

#include <gdk/wayland/gdkwayland.h>
#include <wayland-client.h>

#include <cstring>
#include <memory>
#include <string>

#include "wlr-output-power-management-unstable-v1-client-protocol.h"

namespace vd::shell::gtk {

namespace {

void on_global(void* data, wl_registry* registry, uint32_t name, const char* interface, uint32_t) {
  auto** manager = static_cast<zwlr_output_power_manager_v1**>(data);
  if (*manager || std::strcmp(interface, zwlr_output_power_manager_v1_interface.name) != 0) return;
  *manager = static_cast<zwlr_output_power_manager_v1*>(
      wl_registry_bind(registry, name, &zwlr_output_power_manager_v1_interface, 1));
}

void on_global_remove(void*, wl_registry*, uint32_t) {}

constexpr wl_registry_listener kRegistryListener = {on_global, on_global_remove};

// Sent once at the object's creation, and again whenever the output's mode changes.
void on_mode(void* data, zwlr_output_power_v1*, uint32_t mode) {
  static_cast<OutputPower::Output*>(data)->mode = static_cast<int>(mode);
}

// The output went, or another client controls its power.
void on_failed(void* data, zwlr_output_power_v1*) { static_cast<OutputPower::Output*>(data)->failed = true; }

constexpr zwlr_output_power_v1_listener kPowerListener = {on_mode, on_failed};

}  // namespace

OutputPower::OutputPower(GdkDisplay* display) : gdk_display_(display) {
  if (!display || !GDK_IS_WAYLAND_DISPLAY(display)) return;
  display_ = gdk_wayland_display_get_wl_display(display);
  queue_ = wl_display_create_queue(display_);
  auto* wrapped = static_cast<wl_display*>(wl_proxy_create_wrapper(display_));
  wl_proxy_set_queue(reinterpret_cast<wl_proxy*>(wrapped), queue_);
  wl_registry* registry = wl_display_get_registry(wrapped);
  wl_registry_add_listener(registry, &kRegistryListener, &manager_);
  wl_display_roundtrip_queue(display_, queue_);
  wl_registry_destroy(registry);
  wl_proxy_wrapper_destroy(wrapped);
}

OutputPower::~OutputPower() {
  release();
  if (manager_) zwlr_output_power_manager_v1_destroy(manager_);
  if (display_) wl_display_flush(display_);
  if (queue_) wl_event_queue_destroy(queue_);
}

void OutputPower::release() {
  for (auto& output : outputs_) zwlr_output_power_v1_destroy(output.power);
  outputs_.clear();
}

Status OutputPower::set(bool on) {
  if (outputs_.empty()) {
    GListModel* monitors = gdk_display_get_monitors(gdk_display_);
    const guint count = g_list_model_get_n_items(monitors);
    // Filled before any listener is set: the vector does not move under them.
    outputs_.resize(count);
    for (guint i = 0; i < count; ++i) {
      auto* monitor = static_cast<GdkMonitor*>(g_list_model_get_item(monitors, i));
      outputs_[i].power =
          zwlr_output_power_manager_v1_get_output_power(manager_, gdk_wayland_monitor_get_wl_output(monitor));
      zwlr_output_power_v1_add_listener(outputs_[i].power, &kPowerListener, &outputs_[i]);
      g_object_unref(monitor);
    }
  }
  if (outputs_.empty()) return failure("the compositor tells of no output");
  const int wanted = on ? ZWLR_OUTPUT_POWER_V1_MODE_ON : ZWLR_OUTPUT_POWER_V1_MODE_OFF;
  for (auto& output : outputs_) {
    output.failed = false;
    zwlr_output_power_v1_set_mode(output.power, static_cast<uint32_t>(wanted));
  }
  // The compositor's answers to the requests, failed among them, have come once it has answered this.
  if (wl_display_roundtrip_queue(display_, queue_) < 0) return failure("the connection to the compositor failed");
  // Only the mode it then tells counts: a compositor may take the request and not carry it out (sway
  // on wlroots 0.15's headless backend, which cannot power an output off), saying nothing but its mode.
  unsigned refused = 0;
  unsigned unchanged = 0;
  for (const auto& output : outputs_) {
    if (output.failed)
      ++refused;
    else if (output.mode != wanted)
      ++unchanged;
  }
  const bool failed = refused || unchanged;
  // Not half asleep: where any did not go off, the others are woken again before the next way is tried.
  if (!on && failed) {
    for (auto& output : outputs_) {
      if (!output.failed) zwlr_output_power_v1_set_mode(output.power, ZWLR_OUTPUT_POWER_V1_MODE_ON);
    }
    wl_display_roundtrip_queue(display_, queue_);
  }
  // Awake again, the outputs are given back; a later sleep asks for them anew, as they may have changed.
  if (on || failed) release();
  if (!failed) return success();
  std::string why = "the compositor";
  if (refused) why += " refused it for " + std::to_string(refused) + " of its outputs";
  if (refused && unchanged) why += " and";
  if (unchanged) why += " left " + std::to_string(unchanged) + " of its outputs " + (on ? "off" : "on");
  return failure(why);
}

}  // namespace vd::shell::gtk
