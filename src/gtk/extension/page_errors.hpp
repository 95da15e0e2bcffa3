#pragma once

#include <webkit/webkit-web-process-extension.h>

namespace vd::extension {

// Tells the view of the uncaught script errors and unhandled promise rejections of the page's top-level
// document, one user message each: "vellmark-page-error" with the error's text (at most 200 characters),
// for the first 20 of a document, and past those "vellmark-page-errors-untold" with how many more came,
// at most once a second. Heard from a script world of the extension's own: the page's scripts cannot
// see its listeners, nor call what sends the messages.
void watch_page_errors(WebKitWebPage* page);

}  // namespace vd::extension
