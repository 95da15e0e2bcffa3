#pragma once

#include <webkit/webkit.h>

#include <functional>
#include <string>

namespace vd::shell::gtk {

// Runs a harmless script in the web process of `view` and calls `answered` once the process has
// answered, with an error too: a process without a document answers at once. Nothing is called once
// `cancellable` is cancelled.
void ping(WebKitWebView* view, GCancellable* cancellable, std::function<void()> answered);

// A few words for why WebKit says the process ended; empty when we ended it ourselves.
std::string why_ended(WebKitWebProcessTerminationReason reason);

}  // namespace vd::shell::gtk
