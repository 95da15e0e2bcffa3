/*
 * Checks the memory sums for web content, in MiB: a limit from the machine's memory, a smaller
 * budget from the same figure or from a setting, and two cache thresholds from limit and budget
 * together.
 */
#include "display/web_memory.hpp"

#include <gtest/gtest.h>

namespace vd::test {
namespace {

TEST(WebMemory, HalfTheMachineWithinBounds) {
  // Half of 256 would be 128 and half of 32768 would be 16384; the bounds turn them into 256 and
  // 3072.
  EXPECT_EQ(shell::web_memory_limit_mib(256), 256u);
  EXPECT_EQ(shell::web_memory_limit_mib(1024), 512u);
  EXPECT_EQ(shell::web_memory_limit_mib(4096), 2048u);
  EXPECT_EQ(shell::web_memory_limit_mib(32768), 3072u);
  EXPECT_GT(shell::physical_memory_mib(), 0u);
}

// A quarter of the box, below the ceiling WebKit ends a process at.
TEST(WebMemory, TheContentsBudgetIsAQuarterOfTheBoxBelowTheCeiling) {
  const struct {
    // 24576 / 4 = 6144 is held to 2304, three quarters of the 3072 limit; a size of 0 still gets
    // 128.
    std::uint64_t physical_mib, budget_mib;
  } cases[] = {{2048, 512}, {8192, 2048}, {24576, 2304}, {1024, 256}, {0, 128}};
  for (const auto& c : cases) {
    EXPECT_EQ(shell::content_memory_budget_mib(c.physical_mib), c.budget_mib) << c.physical_mib;
    EXPECT_LT(c.budget_mib, shell::web_memory_limit_mib(c.physical_mib)) << c.physical_mib;
  }
  const struct {
    const char* setting;
    std::uint64_t mib;
    // Unset and empty mean the default without a problem. A refused setting falls back to the same
    // 8192 / 4 = 2048, but says so.
    bool problem;
  } settings[] = {{nullptr, 2048, false}, {"", 2048, false},      {"400", 400, false},
                  {"0", 2048, true},      {"-5", 2048, true},     {"4e2", 2048, true},
                  {" 400", 2048, true},   {"400MiB", 2048, true}, {"99999999999", 2048, true}};
  for (const auto& c : settings) {
    const auto budget = shell::content_memory_budget(c.setting, 8192);
    EXPECT_EQ(budget.mib, c.mib) << (c.setting ? c.setting : "unset");
    EXPECT_EQ(!budget.problem.empty(), c.problem) << (c.setting ? c.setting : "unset");
  }
}

// Caches go back from three eighths of the budget and hard from three quarters, never above WebKit's own thresholds
// and in WebKit's order.
TEST(WebMemory, ContentCachesGoBackWellBeforeTheBudget) {
  const struct {
    std::uint64_t limit_mib, budget_mib;
    // A budget of 400 gives 400 * 3/8 = 150 and 400 * 3/4 = 300. 2304 would give 864 and 1728, so
    // it is held to 768 and 1536, a quarter and a half of the limit.
    double conservative_mib, strict_mib;
  } cases[] = {{3072, 400, 150, 300}, {1024, 512, 192, 384}, {3072, 2304, 768, 1536}, {256, 192, 64, 128}};
  for (const auto& c : cases) {
    const auto t = shell::content_pressure_thresholds(c.limit_mib, c.budget_mib);
    // The thresholds are fractions of the limit, not of the budget, so multiplying by the limit
    // gives MiB again.
    EXPECT_NEAR(t.conservative * c.limit_mib, c.conservative_mib, 1) << c.limit_mib << " " << c.budget_mib;
    EXPECT_NEAR(t.strict * c.limit_mib, c.strict_mib, 1) << c.limit_mib << " " << c.budget_mib;
    EXPECT_LT(t.conservative, t.strict);
    EXPECT_LE(t.strict, 0.5);
  }
}

}  // namespace
}  // namespace vd::test
