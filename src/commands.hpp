#pragma once

#include <string>
#include <string_view>

#include "bridge/command_bridge.hpp"

namespace vd {

// "Hello, NAME! You've been greeted from C++!"
std::string greeting(std::string_view name);

// The application's command handler: takes "greet" and nothing else.
bool handle_command(shell::Request& request);

}  // namespace vd
