#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace vd::shell {

// Why a framed page's response headers forbid showing it in a frame of the display page (whose
// origin is `page_origin`), as words for the log; nothing when they allow it. A frame-ancestors
// directive overrides X-Frame-Options, as in browsers.
std::optional<std::string> frame_refusal(std::string_view x_frame_options, std::string_view content_security_policy,
                                         std::string_view page_origin);

}  // namespace vd::shell
