#pragma once

#include <string>

namespace vd::shell::gtk {

// Whether the window and the web view draw with the GPU. The operator's GSK_RENDERER decides when set
// (any renderer but cairo counts as the GPU); otherwise a hardware GPU does: a DRM render node whose
// driver is not a software one. Without one, GL would run on the CPU, which costs far more memory and
// start-up time than drawing with cairo.
struct Rendering {
  bool accelerated = false;
};

// Reads the environment and the DRM devices under `drm` (sysfs), and sets GSK_RENDERER to cairo when
// the choice is software and the operator has not chosen. Call before the toolkit starts.
Rendering choose_rendering(const std::string& drm = "/sys/class/drm");

}  // namespace vd::shell::gtk
