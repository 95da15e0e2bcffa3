/*
 * Turns environment variables into a Switches value, with the lookup passed in so that the values
 * need not come from the process's own environment. Each variable is read by itself, so a refused
 * one leaves the others in force. A refused frame rate or quiet time adds a line to the problems,
 * while a relief text that is not taken leaves its fields as they were.
 */
#include "display/switches.hpp"

#include <charconv>
#include <cstdlib>
#include <string_view>

namespace vd::shell {

namespace {

// A whole number from `least` to `most`, and nothing else.
std::optional<int> whole(const char* text, int least, int most) {
  if (!text) return std::nullopt;
  const std::string_view value(text);
  int number = 0;
  const auto [end, error] = std::from_chars(value.data(), value.data() + value.size(), number);
  // Parsing stops at the first character that is no digit, so it must have reached the text's end:
  // "30" gives 30, while "30fps", " 30" and an empty text give nothing.
  if (error != std::errc() || end != value.data() + value.size() || number < least || number > most)
    return std::nullopt;
  return number;
}

void read_relief(const char* text, Switches& out) {
  if (!text || !*text) return;
  const std::string_view value(text);
  if (value == "webkit") {
    out.webkit_relief = true;
    return;
  }
  std::uint64_t relief = 0;
  std::uint64_t strict = 0;
  const auto comma = value.find(',');
  if (comma == std::string_view::npos) return;
  const auto first = std::from_chars(value.data(), value.data() + comma, relief);
  const auto second = std::from_chars(value.data() + comma + 1, value.data() + value.size(), strict);
  if (first.ec != std::errc() || second.ec != std::errc() || second.ptr != value.data() + value.size()) return;
  // Both limits are taken or neither: "1500,2000" sets 1500 and 2000, while "0,500" and "800,800"
  // set nothing.
  if (relief && strict > relief) {
    out.relief_mib = relief;
    out.strict_relief_mib = strict;
  }
}

}  // namespace

Switches read_switches(const Environment& environment, std::uint64_t physical_mib) {
  Switches out;
  out.budget = content_memory_budget(environment("VELLMARK_CONTENT_MEMORY_MIB"), physical_mib);
  if (!out.budget.problem.empty()) out.problems.push_back(out.budget.problem);
  const char* every = environment("VELLMARK_FRESH_VIEW_EVERY_TICK");
  out.fresh_view_every_tick = every && std::string_view(every) == "1";
  read_relief(environment("VELLMARK_CONTENT_RELIEF_MIB"), out);
  const char* fps = environment("VELLMARK_CONTENT_FPS");
  out.content_fps = whole(fps, 1, 59);
  // An empty variable counts as unset and goes unreported; "60" is out of range and is reported.
  if (fps && *fps && !out.content_fps) {
    out.problems.push_back("VELLMARK_CONTENT_FPS=" + std::string(fps) +
                           " is not a whole number from 1 to 59; the content's animations keep their own rate");
  }
  const char* quiet = environment("VELLMARK_READY_QUIET_MS");
  // Zero is a valid quiet time, so the test is whether a number was read, not its value.
  if (const auto ms = whole(quiet, 0, 10000)) out.ready_quiet = std::chrono::milliseconds(*ms);
  if (quiet && *quiet && !out.ready_quiet) {
    out.problems.push_back("VELLMARK_READY_QUIET_MS=" + std::string(quiet) +
                           " is not a whole number from 0 to 10000; pages loaded unseen keep the display's own rule");
  }
  return out;
}

Switches read_switches() {
  return read_switches([](const char* name) { return std::getenv(name); }, physical_memory_mib());
}

}  // namespace vd::shell
