#pragma once

#include <map>
#include <string>

#include "shell/acl.hpp"

namespace vd::config {

// The commands the local page of the window "main" may call: one grant per key.
shell::GrantTable page_grants();

// Scopes handed to every command of a service; here only the opener's URL scope.
std::map<std::string, shell::ScopeValues> global_scopes();

}  // namespace vd::config
