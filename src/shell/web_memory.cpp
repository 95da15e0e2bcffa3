/*
 * Derives a web process's memory limit from the machine's memory, and the fractions of a limit at
 * which its caches are given back.
 */
#include "shell/web_memory.hpp"

#include <unistd.h>

#include <algorithm>

namespace vd::shell {

// 4096 MiB gives 2048 and 16384 gives 3072. An unknown size, passed as 0, gives the least, 256.
std::uint64_t web_memory_limit_mib(std::uint64_t physical_mib) {
  constexpr std::uint64_t kLeast = 256;
  constexpr std::uint64_t kMost = 3072;
  return std::clamp<std::uint64_t>(physical_mib / 2, kLeast, kMost);
}

PressureThresholds content_pressure_thresholds(std::uint64_t limit_mib, std::uint64_t relief_mib,
                                               std::uint64_t strict_relief_mib) {
  // WebKit wants conservative < strict < the kill threshold (all of the limit).
  constexpr double kDefaultConservative = 0.33;
  constexpr double kDefaultStrict = 0.5;
  // Without a limit there is nothing to divide by.
  if (limit_mib == 0) return {kDefaultConservative, kDefaultStrict};
  const double limit = static_cast<double>(limit_mib);
  const double strict = std::min(kDefaultStrict, static_cast<double>(strict_relief_mib) / limit);
  // Half of strict keeps conservative below it. A limit of 1000 with 100 and 200 gives 0.1 and
  // 0.2; a limit of 256 gives 0.25 and 0.5.
  const double conservative = std::min({kDefaultConservative, static_cast<double>(relief_mib) / limit, strict / 2});
  return {conservative, strict};
}

std::uint64_t physical_memory_mib() {
  long pages = sysconf(_SC_PHYS_PAGES);
  long size = sysconf(_SC_PAGE_SIZE);
  if (pages <= 0 || size <= 0) return 0;
  // Widened before multiplying, as the byte count can exceed a 32-bit long.
  return static_cast<std::uint64_t>(pages) * static_cast<std::uint64_t>(size) / (1024 * 1024);
}

}  // namespace vd::shell
