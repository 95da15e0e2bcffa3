#include "gtk/dpms_power.hpp"

#include <X11/Xlib.h>
#include <X11/extensions/dpms.h>
#include <gdk/x11/gdkx.h>
// Xlib's name for its return codes, in the way of ours.
#undef Status

namespace vd::shell::gtk {

namespace {

Display* xdisplay_of(GdkDisplay* display) {
  return display && GDK_IS_X11_DISPLAY(display) ? gdk_x11_display_get_xdisplay(display) : nullptr;
}

}  // namespace

bool DpmsPower::present() {
  Display* x = xdisplay_of(display_);
  int event_base = 0;
  int error_base = 0;
  return x && DPMSQueryExtension(x, &event_base, &error_base) && DPMSCapable(x);
}

Status DpmsPower::sleep() {
  Display* x = xdisplay_of(display_);
  CARD16 level = 0;
  BOOL enabled = False;
  DPMSInfo(x, &level, &enabled);
  was_enabled_ = enabled;
  return force(false);
}

Status DpmsPower::wake() { return force(true); }

Status DpmsPower::force(bool on) {
  Display* x = xdisplay_of(display_);
  // A level is forced only while DPMS is enabled: it is, for as long as the screen sleeps.
  gdk_x11_display_error_trap_push(display_);
  if (!on || !was_enabled_) DPMSEnable(x);
  DPMSForceLevel(x, on ? DPMSModeOn : DPMSModeOff);
  if (on && !was_enabled_) DPMSDisable(x);
  const int error = gdk_x11_display_error_trap_pop(display_);
  if (error) return failure("the X server refused it (error " + std::to_string(error) + ")");
  return success();
}

}  // namespace vd::shell::gtk
