#pragma once

#include <memory>
#include <vector>

#include "bridge/service.hpp"
#include "config/version.hpp"

namespace vd::shell {

// The shell's own services: "app" (the application's information), "event" and "resources".
std::vector<std::unique_ptr<Service>> make_builtin_services();

// The shell's own services, then the application's `services`: the order they are set up in.
std::vector<std::unique_ptr<Service>> with_builtin_services(std::vector<std::unique_ptr<Service>> services);

// The shell's version, as the app service reports it: the shell is released with the application.
inline constexpr std::string_view kShellVersion = config::kVersion;

}  // namespace vd::shell
