/*
 * Reads the process's arguments from /proc and picks out the start options by exact match.
 */
#include "gtk/start_options.hpp"

#include <glib.h>

namespace vd::shell::gtk {

StartOptions start_options(const std::vector<std::string>& arguments) {
  StartOptions options;
  for (const auto& argument : arguments) {
    if (argument == "--fullscreen") options.fullscreen = true;
  }
  return options;
}

std::vector<std::string> own_arguments() {
  gchar* text = nullptr;
  gsize length = 0;
  std::vector<std::string> out;
  if (!g_file_get_contents("/proc/self/cmdline", &text, &length, nullptr)) return out;
  // NUL-separated, the program's name first.
  for (gsize at = 0; at < length;) {
    const std::string argument(text + at);
    // For "app", NUL, "--fullscreen", NUL, the name at 0 is skipped, at becomes 4, and
    // "--fullscreen" is kept.
    if (at > 0) out.push_back(argument);
    at += argument.size() + 1;
  }
  g_free(text);
  return out;
}

}  // namespace vd::shell::gtk
