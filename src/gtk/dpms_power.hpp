#pragma once

#include <gtk/gtk.h>

#include "display/screen_power.hpp"

namespace vd::shell::gtk {

// The X server's monitor off through DPMS, where the server has the extension and its screen can
// (a virtual server such as Xvfb has no monitor to switch). The state DPMS was in is given back at the
// wake.
class DpmsPower final : public PowerWay {
 public:
  explicit DpmsPower(GdkDisplay* display) : display_(display) {}

  std::string_view name() const override { return "DPMS"; }
  bool present() override;
  Status sleep() override;
  Status wake() override;

 private:
  Status force(bool on);

  GdkDisplay* display_;
  bool was_enabled_ = true;
};

}  // namespace vd::shell::gtk
