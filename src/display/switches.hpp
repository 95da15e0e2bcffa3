#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "display/web_memory.hpp"

namespace vd::shell {

// The display's switches in the environment, read once at start into one record that every layer
// asks (README: "Left alone for weeks", "Rendering").
struct Switches {
  // VELLMARK_CONTENT_MEMORY_MIB, or the machine's share.
  ContentBudget budget;
  // VELLMARK_FRESH_VIEW_EVERY_TICK=1, for measuring: every tick loads in a fresh view.
  bool fresh_view_every_tick = false;
  // VELLMARK_CONTENT_RELIEF_MIB, for measuring: "webkit" keeps WebKit's own pressure thresholds, "C,S"
  // gives both in MiB (C below S); unset, they follow the budget.
  bool webkit_relief = false;
  std::uint64_t relief_mib = 0;
  std::uint64_t strict_relief_mib = 0;
  // VELLMARK_CONTENT_FPS, a whole number from 1 to 59: the rate the content's script-driven animations
  // are held to; unset or anything else leaves the page its own.
  std::optional<int> content_fps;
  // VELLMARK_READY_QUIET_MS, for measuring: how long, from 0 to 10000 ms, a page loaded unseen must hold
  // its document's count of elements before it is shown; unset, the display's own.
  std::optional<std::chrono::milliseconds> ready_quiet;
  // What a switch said that could not be taken, one line each for standard error.
  std::vector<std::string> problems;
};

using Environment = std::function<const char*(const char* name)>;

// The switches in `environment` (the process's by default), on a machine of `physical_mib`.
Switches read_switches(const Environment& environment, std::uint64_t physical_mib);
Switches read_switches();

}  // namespace vd::shell
