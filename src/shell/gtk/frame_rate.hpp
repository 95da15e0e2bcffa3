#pragma once

#include <webkit/webkit.h>

#include <optional>
#include <string_view>

namespace vd::shell::gtk {

// The frame rate the content's script-driven animations are held to: VELLMARK_CONTENT_FPS, a whole
// number from 1 to 59; unset, empty or anything else leaves the page its own (about 60).
std::optional<int> content_frame_rate(const char* text);

// Holds requestAnimationFrame in every frame of the view's pages to `fps`: callbacks run at most once
// per 1/fps s, on one of WebKit's own frames. CSS animations and transitions keep WebKit's rate.
void hold_frame_rate(WebKitUserContentManager* manager, int fps);

}  // namespace vd::shell::gtk
