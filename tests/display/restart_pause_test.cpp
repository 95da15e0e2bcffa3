/*
 * Feeds made-up time points to the rule that sets the pause before a restart, so nothing has to
 * wait; the time from started to ended decides whether the pause grows.
 */
#include "display/restart_pause.hpp"

#include <gtest/gtest.h>

#include <vector>

namespace vd::test {
namespace {

using namespace std::chrono_literals;
using shell::RestartPause;

TEST(RestartPause, DoublesWhileTheProcessKeepsEndingAndStartsOverAfterASteadyRun) {
  RestartPause pause;
  auto now = RestartPause::Clock::time_point{} + 1h;
  std::vector<long> seen;
  // Each start lives five seconds: a crash loop.
  for (int i = 0; i < 9; ++i) {
    pause.started(now);
    now += 5s;
    seen.push_back(static_cast<long>(pause.ended(now).count()));
  }
  // After 32000 the doubling would give 64000, which is held at 60000.
  EXPECT_EQ(seen, (std::vector<long>{1000, 2000, 4000, 8000, 16000, 32000, 60000, 60000, 60000}));

  pause.started(now);
  now += RestartPause::kSteadyRun;
  EXPECT_EQ(pause.ended(now), 1000ms);
}

}  // namespace
}  // namespace vd::test
