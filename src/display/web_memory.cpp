/*
 * Derives from the machine's physical memory a limit for a web process, a smaller budget for the
 * content, and the two fractions of the limit at which caches are given back. The functions share
 * no state: the budget's upper bound comes from the limit, and the thresholds take both sizes as
 * arguments. A physical size of 0, which stands for unknown, lands on the lower bounds, 256 and
 * 128 MiB.
 */
#include "display/web_memory.hpp"

#include <unistd.h>

#include <algorithm>

namespace vd::shell {

std::uint64_t web_memory_limit_mib(std::uint64_t physical_mib) {
  constexpr std::uint64_t kLeast = 256;
  constexpr std::uint64_t kMost = 3072;
  return std::clamp<std::uint64_t>(physical_mib / 2, kLeast, kMost);
}

std::uint64_t content_memory_budget_mib(std::uint64_t physical_mib) {
  constexpr std::uint64_t kLeast = 128;
  const std::uint64_t most = web_memory_limit_mib(physical_mib) * 3 / 4;
  // With 2048 MiB the limit is 1024, `most` is 768 and the budget 512. std::clamp needs its low
  // bound no higher than its high one, which the min guarantees.
  return std::clamp<std::uint64_t>(physical_mib / 4, std::min(kLeast, most), most);
}

ContentBudget content_memory_budget(const char* setting, std::uint64_t physical_mib) {
  ContentBudget out{content_memory_budget_mib(physical_mib), {}};
  if (!setting || !*setting) return out;
  const std::string text = setting;
  std::uint64_t mib = 0;
  // Nine digits at most, so std::stoull cannot overflow and throw. Whatever fails the test leaves
  // `mib` at 0 and is refused together with a plain "0".
  bool whole = text.size() <= 9;
  for (const char c : text) whole = whole && c >= '0' && c <= '9';
  if (whole) mib = std::stoull(text);
  if (mib == 0) {
    out.problem = "VELLMARK_CONTENT_MEMORY_MIB=" + text + " is not a whole number of MiB; the content's budget is " +
                  std::to_string(out.mib) + " MiB";
    return out;
  }
  out.mib = mib;
  return out;
}

PressureThresholds content_pressure_thresholds(std::uint64_t limit_mib, std::uint64_t budget_mib) {
  return content_pressure_thresholds(limit_mib, budget_mib * 3 / 8, budget_mib * 3 / 4);
}

PressureThresholds content_pressure_thresholds(std::uint64_t limit_mib, std::uint64_t relief_mib,
                                               std::uint64_t strict_relief_mib) {
  // WebKit wants conservative < strict < the kill threshold (all of the limit).
  constexpr double kDefaultConservative = 0.33;
  constexpr double kDefaultStrict = 0.5;
  if (limit_mib == 0) return {kDefaultConservative, kDefaultStrict};
  const double limit = static_cast<double>(limit_mib);
  const double strict = std::min(kDefaultStrict, static_cast<double>(strict_relief_mib) / limit);
  // Half of `strict` keeps the first threshold under the second when the budget is small. A limit
  // of 1024 with reliefs of 192 and 384 gives 0.1875 and 0.375.
  const double conservative = std::min({kDefaultConservative, static_cast<double>(relief_mib) / limit, strict / 2});
  return {conservative, strict};
}

std::uint64_t physical_memory_mib() {
  long pages = sysconf(_SC_PHYS_PAGES);
  long size = sysconf(_SC_PAGE_SIZE);
  if (pages <= 0 || size <= 0) return 0;
  return static_cast<std::uint64_t>(pages) * static_cast<std::uint64_t>(size) / (1024 * 1024);
}

}  // namespace vd::shell
