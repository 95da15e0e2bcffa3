#pragma once

#include <webkit/webkit.h>

#include <optional>
#include <string_view>

namespace vd::shell::gtk {

// Holds requestAnimationFrame in every frame of the view's pages to `fps`: callbacks run at most once
// per 1/fps s, on one of WebKit's own frames. CSS animations and transitions keep WebKit's rate.
void hold_frame_rate(WebKitUserContentManager* manager, int fps);

}  // namespace vd::shell::gtk
