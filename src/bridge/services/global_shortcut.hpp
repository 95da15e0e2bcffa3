#pragma once

#include <memory>
#include <string>
#include <vector>

#include "bridge/service.hpp"

namespace vd::shell {

// The "global-shortcut" service: keeps the page's registrations. This program registers none.
std::unique_ptr<Service> make_global_shortcut(std::vector<std::string> shortcuts = {});

}  // namespace vd::shell
