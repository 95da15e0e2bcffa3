#include <gtest/gtest.h>

#include "shell/web_memory.hpp"

namespace vd::test {
namespace {

TEST(WebMemory, HalfTheMachineWithinBounds) {
  EXPECT_EQ(shell::web_memory_limit_mib(256), 256u);
  EXPECT_EQ(shell::web_memory_limit_mib(1024), 512u);
  EXPECT_EQ(shell::web_memory_limit_mib(4096), 2048u);
  EXPECT_EQ(shell::web_memory_limit_mib(32768), 3072u);
  EXPECT_GT(shell::physical_memory_mib(), 0u);
}

}  // namespace
}  // namespace vd::test
