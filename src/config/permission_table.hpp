#pragma once

#include <map>
#include <string>

#include "config/acl.hpp"

namespace vd::config {

// The commands the local page of the window "main" may call: one grant per key.
GrantTable page_grants();

// Scopes handed to every command of a service; here only the opener's URL scope.
std::map<std::string, ScopeValues> global_scopes();

}  // namespace vd::config
