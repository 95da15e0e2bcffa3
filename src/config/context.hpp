#pragma once

#include "config/acl.hpp"
#include "config/app_config.hpp"
#include "content/asset_set.hpp"

namespace vd::config {

struct Context {
  AppConfig config;
  config::PermissionAuthority acl;
  const content::AssetSet* assets;
};

// Assembles the whole application context from built-in values.
// Throws std::runtime_error if one of them fails to parse.
Context generate_context();

}  // namespace vd::config
