/*
 * Runs judge_growth() on made-up memory sizes and checks when a view is to be renewed, when it is
 * to be measured again soon, and what reason is given. The function keeps no state of its own
 * here: the Growth it returns is handed back as the first argument of the next call, and the pace
 * comes from two measures in a row. The first test takes single decisions from a prepared past,
 * the second follows that hand-over across calls.
 */
#include "display/growth_watch.hpp"

#include <gtest/gtest.h>

namespace vd::shell::test {
namespace {

using namespace std::chrono_literals;
using Renew = GrowthDecision::Renew;

// Sizes are handed over in KiB, so this is the number of KiB in one MiB, not of bytes.
constexpr std::uint64_t kMiB = 1024;
const auto kT0 = std::chrono::steady_clock::time_point{} + 1h;

// What the measures told before, the last of them 2 s ago: `mib`, after growing `pace` MiB in the 2 s
// before it (nothing when no window was seen yet).
Growth told(std::uint64_t mib, std::optional<double> pace) {
  // A window is kept in KiB per millisecond: told(86, 6.0) gives 6 * 1024 / 2000 = 3.072.
  Growth g{mib * kMiB, kT0 - 2s, std::nullopt};
  if (pace) g.last_window = *pace * kMiB / 2000.0;
  return g;
}

TEST(GrowthWatch, EachMeasureDecidesKeepSoonOrRenewByTheBudgetAndThePace) {
  // The pace cases turn on the time left. At 92 of 110 MiB, growing 6 MiB in 2 s, 18 MiB last 6 s,
  // which asks for an early measure; at 106, growing 3 MiB in 2 s, 4 MiB last under 3 s, which
  // asks for a renewal at once. A budget of 0 means none, so even 3000 MiB leads to nothing.
  const struct {
    const char* what;
    Growth before;
    std::uint64_t mib;  // measured now
    std::uint64_t budget_mib;
    bool loading, waits, may_renew;
    Renew renew;
    bool soon;
    const char* why;
  } cases[] = {
      {"a first size: its pace is not known", {}, 100, 110, false, false, true, Renew::No, true, ""},
      {"one window: no pace yet", told(100, {}), 103, 110, false, false, true, Renew::No, true, ""},
      {"flat far below its budget", told(95, 0.0), 95, 110, false, false, true, Renew::No, false, ""},
      {"shrinking counts as no pace", told(100, -4.0), 96, 110, false, false, true, Renew::No, false, ""},
      {"flat within a tenth of it", told(105, 0.0), 105, 110, false, false, true, Renew::No, true, ""},
      {"a pace that passes it by the next regular measure", told(86, 6.0), 92, 110, false, false, true, Renew::No, true,
       ""},
      {"a pace that passes it before a fresh view is ready", told(103, 3.0), 106, 110, false, false, true, Renew::Now,
       true, "it would grow past its memory budget of 110 MiB before a fresh view is ready"},
      {"past it", told(100, 0.0), 125, 110, false, false, true, Renew::Now, true,
       "it grew past its memory budget of 110 MiB"},
      {"past it while a tick loads", told(100, 0.0), 125, 110, true, false, true, Renew::OnceLoaded, true,
       "it grew past its memory budget of 110 MiB"},
      {"past it, still loading since the last measure", told(100, 0.0), 125, 110, true, true, true, Renew::Now, true,
       "it grew past its memory budget of 110 MiB"},
      {"past it, a failed renewal holding the next back", told(100, 0.0), 125, 110, false, false, false, Renew::No,
       true, ""},
      {"a budget far above", told(200, 1.0), 201, 2048, false, false, true, Renew::No, false, ""},
      {"no budget", told(200, 50.0), 3000, 0, false, false, true, Renew::No, false, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // may_renew comes before loading and waits here, unlike in the table; all three are bools, so
    // a swap would compile.
    const GrowthDecision d =
        judge_growth(c.before, {c.mib * kMiB, kT0, c.budget_mib * kMiB, c.may_renew, c.loading, c.waits});
    EXPECT_EQ(d.renew, c.renew);
    EXPECT_EQ(d.soon, c.soon);
    EXPECT_EQ(d.why, c.why);
    // Whatever is decided, the present measure becomes the past of the next call.
    EXPECT_EQ(d.growth.last_kib, c.mib * kMiB);
    EXPECT_EQ(d.growth.last_measured, kT0);
  }
}

TEST(GrowthWatch, TheWindowIsTheGrowthSinceTheLastMeasure) {
  const GrowthDecision first = judge_growth({}, {100 * kMiB, kT0, 110 * kMiB});
  EXPECT_FALSE(first.growth.last_window.has_value());
  const GrowthDecision second = judge_growth(first.growth, {102 * kMiB, kT0 + 2s, 110 * kMiB});
  ASSERT_TRUE(second.growth.last_window.has_value());
  // From 100 to 102 MiB in 2 s: 2048 KiB over 2000 ms, or 1.024 KiB per ms.
  EXPECT_DOUBLE_EQ(*second.growth.last_window, 2.0 * kMiB / 2000.0);
  const GrowthDecision same_time = judge_growth(second.growth, {104 * kMiB, kT0 + 2s, 110 * kMiB});
  EXPECT_FALSE(same_time.growth.last_window.has_value()) << "no time, no window";
}

}  // namespace
}  // namespace vd::shell::test
