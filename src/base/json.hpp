#pragma once

#include <nlohmann/json.hpp>

namespace vd {

// Every JSON value of the host: the page's arguments and answers, the scopes, the store's file.
using Json = nlohmann::json;

}  // namespace vd
