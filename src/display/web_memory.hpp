#pragma once

#include <cstdint>
#include <string>

namespace vd::shell {

// The memory (MiB) a web process may use before it is ended and started again: half the machine's
// memory, so that the host, the X server and the network process keep room, but at least 256 MiB,
// which any dashboard needs, and at most WebKit's own ceiling of 3 GiB.
std::uint64_t web_memory_limit_mib(std::uint64_t physical_mib);

// The memory (MiB) the content view's web process may hold before it is renewed in a fresh one: a
// quarter of the machine, at most three quarters of the ceiling (so that WebKit never ends it first), at
// least 128. While a fresh view loads, the old one still holds its budget: the display's peak is then
// the budget, a fresh view and the rest of the display, about half a 2 GiB box (512 MiB of budget) or an
// 8 GiB one (2 GiB), which leaves the other half to the system, the X server and the page cache. A live
// dashboard keeps more data as it runs; that is not worth a swap until the box is threatened.
std::uint64_t content_memory_budget_mib(std::uint64_t physical_mib);

// The budget in force: `setting` (VELLMARK_CONTENT_MEMORY_MIB) when it is a whole number of MiB, else
// the machine's; `problem` names a setting that is not such a number.
struct ContentBudget {
  std::uint64_t mib = 0;
  std::string problem;
};
ContentBudget content_memory_budget(const char* setting, std::uint64_t physical_mib);

// Where a content view's web process gives its caches back, as fractions of its limit (WebKit's
// conservative and strict memory-pressure thresholds): from three eighths of its budget on, and hard from
// three quarters on, so that caches go back well before a renewal; never above WebKit's own defaults, a
// third and a half of the limit, and the first at most half the second.
struct PressureThresholds {
  double conservative;
  double strict;
};
PressureThresholds content_pressure_thresholds(std::uint64_t limit_mib, std::uint64_t budget_mib);
// The same with the two sizes given in MiB, for measuring other sizes.
PressureThresholds content_pressure_thresholds(std::uint64_t limit_mib, std::uint64_t relief_mib,
                                               std::uint64_t strict_relief_mib);

// The machine's physical memory in MiB, or 0 when it cannot be told.
std::uint64_t physical_memory_mib();

}  // namespace vd::shell
