#pragma once

#include <webkit/webkit-web-process-extension.h>

namespace vd::extension {

// Answers the view's "vellmark-structure" with (tt): how many elements the top-level document holds,
// and how many milliseconds ago an element was last added to it or removed (text and attributes do not
// count); no parameters when it cannot tell. The host shows a page loaded unseen once its structure has
// settled: a single-page application's first drawing is its splash. Watched from a script world of the
// extension's own, which the page's scripts cannot see.
void watch_structure(WebKitWebPage* page);

}  // namespace vd::extension
