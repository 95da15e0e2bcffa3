#include <glib.h>
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "sys/clock.hpp"

namespace vd::shell::test {
namespace {

using namespace std::chrono_literals;

// The work runs on the thread that runs the default main context, also when started from another
// thread; a dropped timer never runs.
TEST(MainLoopClock, RunsOnTheLoopUnlessDropped) {
  auto clock = main_loop_clock();
  std::thread::id ran_on;
  bool dropped_ran = false;
  std::unique_ptr<Clock::Timer> kept;
  std::thread([&] {
    kept = clock->after(20ms, [&] { ran_on = std::this_thread::get_id(); });
    auto dropped = clock->after(1ms, [&] { dropped_ran = true; });
  }).join();

  auto give_up = g_get_monotonic_time() + 10 * G_USEC_PER_SEC;
  while (ran_on == std::thread::id() && g_get_monotonic_time() < give_up) g_main_context_iteration(nullptr, TRUE);
  EXPECT_EQ(ran_on, std::this_thread::get_id());
  EXPECT_FALSE(dropped_ran);
}

}  // namespace
}  // namespace vd::shell::test
