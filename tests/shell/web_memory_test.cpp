#include "shell/web_memory.hpp"

#include <gtest/gtest.h>

namespace vd::test {
namespace {

TEST(WebMemory, HalfTheMachineWithinBounds) {
  EXPECT_EQ(shell::web_memory_limit_mib(256), 256u);
  EXPECT_EQ(shell::web_memory_limit_mib(1024), 512u);
  EXPECT_EQ(shell::web_memory_limit_mib(4096), 2048u);
  EXPECT_EQ(shell::web_memory_limit_mib(32768), 3072u);
  EXPECT_GT(shell::physical_memory_mib(), 0u);
}

// Caches are given back from the same sizes whatever the box, below WebKit's own thresholds and in
// WebKit's order.
TEST(WebMemory, ContentCachesGoBackEarly) {
  const struct {
    std::uint64_t limit_mib;
    double conservative_mib, strict_mib;
  } cases[] = {{3072, 100, 200}, {2048, 100, 200}, {400, 100, 200}, {384, 96, 192}, {256, 64, 128}};
  for (const auto& c : cases) {
    const auto t = shell::content_pressure_thresholds(c.limit_mib);
    EXPECT_NEAR(t.conservative * c.limit_mib, c.conservative_mib, 1) << c.limit_mib;
    EXPECT_NEAR(t.strict * c.limit_mib, c.strict_mib, 1) << c.limit_mib;
    EXPECT_LT(t.conservative, t.strict);
    EXPECT_LE(t.strict, 0.5);
  }
}

}  // namespace
}  // namespace vd::test
