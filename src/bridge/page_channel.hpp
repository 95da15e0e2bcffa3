#pragma once

#include <cstddef>
#include <string_view>

namespace vd::shell {

// The script-message channel between the page bridge and the host.
inline constexpr std::string_view kBridgeChannel = "vellmark";

// The longest message the host reads from the channel. The page's largest command is a `set` of an
// address typed on the settings screen, a few kilobytes at most; anything longer is a flood.
inline constexpr std::size_t kMaxPageMessage = 256 * 1024;

// How the display page comes up in one load of it: as `autostart` says, switched off whatever it
// says (after the host ended a web process that did not answer Escape), or switched on again
// (the display was on when its web process died).
enum class StartMode { Normal, Off, Recover };

}  // namespace vd::shell
