#pragma once

#include <vector>

#include "base/result.hpp"
#include "content/asset_set.hpp"

namespace vd::content {

// The asset's bytes, decoded afresh on every call.
Result<std::vector<unsigned char>> decode(const Asset& asset);

}  // namespace vd::content
