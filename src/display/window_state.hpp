#pragma once

#include <optional>
#include <string>

#include "base/result.hpp"

namespace vd::shell {

// A window's size and its maximized and full-screen state, as the operator left them.
struct WindowState {
  int width = 0;
  int height = 0;
  bool maximized = false;
  bool fullscreen = false;
  bool operator==(const WindowState&) const = default;
};

// The file beside the settings that holds the state of every window, by label.
std::string window_state_file(const std::string& identifier);

// The state kept for `label`: none without a file or an entry. A broken or unreadable file is
// ignored with one line on standard error, and kept aside by the next write.
std::optional<WindowState> read_window_state(const std::string& file, const std::string& label);

// Puts `state` as the entry of `label` into the file, keeping the other windows' entries. The failure
// is also said in one line on standard error, since nobody waits for the write.
Status write_window_state(const std::string& file, const std::string& label, const WindowState& state);

}  // namespace vd::shell
