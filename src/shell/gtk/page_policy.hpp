#pragma once

#include <webkit/webkit.h>

namespace vd::shell::gtk {

// What the web view may do on behalf of its pages: the top-level document stays at the page origin,
// no new windows open and nothing is downloaded. Frames navigate freely. Each refusal is one line on
// standard error.
void guard_page_policy(WebKitWebView* view);

}  // namespace vd::shell::gtk
