#pragma once

#include <webkit/webkit-web-process-extension.h>

namespace vd::extension {

// The script world all that the extension watches runs in, which the page's scripts cannot see. One for
// all of it: each world's window costs a content process about 4 MiB.
inline WebKitScriptWorld* extension_world() {
  static WebKitScriptWorld* const world = webkit_script_world_new_with_name("vellmark");
  return world;
}

}  // namespace vd::extension
