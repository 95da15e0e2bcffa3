/*
 * Checks that copies of a reply share one settlement, where the first outcome wins, and that a
 * reply destroyed while unsettled delivers a failure by itself.
 */
#include "bridge/reply.hpp"

#include <gtest/gtest.h>

#include <vector>

namespace vd::test {
namespace {

TEST(Reply, SettlesOnceAndDroppedRepliesReject) {
  std::vector<shell::Outcome> outcomes;
  {
    shell::Reply reply([&](shell::Outcome o) { outcomes.push_back(std::move(o)); });
    shell::Reply copy = reply;
    copy.resolve(1);
    reply.reject("late");
  }
  {
    // No settle call follows, so leaving this scope must produce the second outcome.
    shell::Reply dropped([&](shell::Outcome o) { outcomes.push_back(std::move(o)); });
  }
  ASSERT_EQ(outcomes.size(), 2u);
  EXPECT_TRUE(outcomes[0].ok);
  EXPECT_EQ(outcomes[0].value, 1);
  EXPECT_FALSE(outcomes[1].ok);
}

}  // namespace
}  // namespace vd::test
