#pragma once

#include <webkit/webkit.h>

#include "display/view_policy.hpp"

namespace vd::shell::gtk {

// The settings both kinds of view start from: scripts as the window defines, no developer tools, no
// console lines of WebKit's own, and the GPU only on a box with one (see rendering.hpp).
WebKitSettings* view_settings(bool javascript, bool accelerated);

// Turns one of WebKit's features (by its identifier) on or off; an unknown one is left alone.
void set_feature(WebKitSettings* settings, const char* identifier, bool enabled);

// Whether WebKit would turn this response into a download.
bool would_download(WebKitResponsePolicyDecision* decision);

// WebKit's policy decision in the display's terms.
PolicyQuestion question_of(WebKitPolicyDecision* decision, WebKitPolicyDecisionType type);
// Carries the verdict out; a refusal is one line on standard error.
void carry_out(WebKitPolicyDecision* decision, const Verdict& verdict);

}  // namespace vd::shell::gtk
