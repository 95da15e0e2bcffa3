#pragma once

#include <string>
#include <vector>

namespace vd::shell::gtk {

// What the command line asks of the windows at start. The host's own code reads no command line; the
// platform's launcher does, as a desktop program's does.
struct StartOptions {
  // Every window opens full screen, also where no window manager grants it (X started straight into
  // the display): it is then sized to its monitor.
  bool fullscreen = false;
};

// From the arguments after the program's name; any other argument is left alone.
StartOptions start_options(const std::vector<std::string>& arguments);

// This process's arguments after its name, from /proc/self/cmdline.
std::vector<std::string> own_arguments();

}  // namespace vd::shell::gtk
