#pragma once

#include <memory>
#include <vector>

#include "shell/service.hpp"

namespace vd::shell {

// The shell's own services: "app" (the application's information), "event" and "resources".
std::vector<std::unique_ptr<Service>> make_builtin_services();

// The shell's version, as the app service reports it.
inline constexpr std::string_view kShellVersion = "0.2.0";

}  // namespace vd::shell
