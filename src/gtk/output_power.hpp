#pragma once

#include <gtk/gtk.h>

#include <vector>

#include "display/screen_power.hpp"

struct wl_display;
struct wl_event_queue;
struct zwlr_output_power_manager_v1;
struct zwlr_output_power_v1;

namespace vd::shell::gtk {

// Every output off through the compositor's output power management (wlr-output-power-management,
// which sway, labwc, Wayfire and later cage offer), and on again at the wake. Its objects live on an
// event queue of their own, so that their answers are read here, never out of GDK's order.
class OutputPower final : public PowerWay {
 public:
  explicit OutputPower(GdkDisplay* display);
  ~OutputPower() override;
  OutputPower(const OutputPower&) = delete;
  OutputPower& operator=(const OutputPower&) = delete;

  std::string_view name() const override { return "wlr-output-power-management"; }
  bool present() override { return manager_ != nullptr; }
  Status sleep() override { return set(false); }
  Status wake() override { return set(true); }

  // What the compositor said of one output: the mode it reports being in (none yet: -1), or that it
  // cannot be controlled.
  struct Output {
    zwlr_output_power_v1* power = nullptr;
    int mode = -1;
    bool failed = false;
  };

 private:
  Status set(bool on);
  void release();

  GdkDisplay* gdk_display_;
  wl_display* display_ = nullptr;
  wl_event_queue* queue_ = nullptr;
  zwlr_output_power_manager_v1* manager_ = nullptr;
  std::vector<Output> outputs_;
};

}  // namespace vd::shell::gtk
