/*
 * Decides between GPU and cairo drawing: a GSK_RENDERER that is set comes first, then a look at
 * the render nodes' drivers.
 */
#include "gtk/rendering.hpp"

#include <glib.h>

#include <filesystem>
#include <string_view>

namespace vd::shell::gtk {

namespace {

// Render nodes that only stand for software rendering.
constexpr std::string_view kSoftwareDrivers[] = {"vgem"};

bool has_hardware_gpu(const std::string& drm) {
  std::error_code error;
  for (const auto& entry : std::filesystem::directory_iterator(drm, error)) {
    if (!entry.path().filename().string().starts_with("renderD")) continue;
    const auto driver = std::filesystem::read_symlink(entry.path() / "device" / "driver", error);
    // A node whose driver link cannot be read does not count as a GPU; the next read_symlink
    // resets the error.
    if (error) continue;
    const std::string name = driver.filename().string();
    bool software = false;
    for (auto soft : kSoftwareDrivers) software = software || name == soft;
    if (!software) return true;
  }
  return false;
}

}  // namespace

Rendering choose_rendering(const std::string& drm) {
  if (const char* chosen = g_getenv("GSK_RENDERER"); chosen && *chosen) {
    return {std::string_view(chosen) != "cairo"};
  }
  if (has_hardware_gpu(drm)) return {true};
  // Overwriting matters here: a GSK_RENDERER that is set but empty gets past the check above.
  g_setenv("GSK_RENDERER", "cairo", TRUE);
  return {false};
}

}  // namespace vd::shell::gtk
