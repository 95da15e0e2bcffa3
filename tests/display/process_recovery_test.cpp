/*
 * Follows one process through its end and restart on a fake clock. end asks for the end and keeps
 * the reason; ended reports that it has happened, returns the pause and runs the callback once the
 * clock has passed it. ended also clears the reason, so why_ended has to be read before it.
 */
#include "display/process_recovery.hpp"

#include <gtest/gtest.h>

#include "support/fake_clock.hpp"

namespace vd::shell::test {
namespace {

using namespace std::chrono_literals;

TEST(ProcessRecovery, AnEndedProcessRestartsAfterItsPauseAndIsEndedOnlyWhileItRuns) {
  auto clock = std::make_shared<vd::test::FakeClock>();
  ProcessRecovery process(clock);
  int restarts = 0;
  EXPECT_EQ(process.why_ended(""), "was ended");
  EXPECT_TRUE(process.end("stopped responding"));
  EXPECT_FALSE(process.end("again")) << "once";
  EXPECT_FALSE(process.running());
  EXPECT_EQ(process.why_ended(""), "stopped responding");
  EXPECT_EQ(process.why_ended("crashed or was killed"), "crashed or was killed") << "the platform's words first";

  EXPECT_EQ(process.ended([&] { ++restarts; }), 1s);
  EXPECT_TRUE(process.down());
  EXPECT_FALSE(process.end("while down")) << "nothing to end";
  EXPECT_EQ(process.why_ended(""), "was ended") << "the reason went with the end";
  clock->advance(1s - 1ms);
  EXPECT_EQ(restarts, 0);
  clock->advance(1ms);
  EXPECT_EQ(restarts, 1);
  EXPECT_TRUE(process.running());

  // Ending again soon after the restart: the pause doubles.
  clock->advance(5s);
  // No call to end came first: a process that ends by itself goes through the same pause.
  EXPECT_EQ(process.ended([&] { ++restarts; }), 2s);
  clock->advance(2s);
  // The advance before this one ran the restart, so the process now lives a full kSteadyRun.
  clock->advance(RestartPause::kSteadyRun);
  EXPECT_EQ(process.ended([&] { ++restarts; }), 1s) << "a steady run starts over";
}

TEST(ProcessRecovery, SecondsAreToldAsShortAsTheyCanBe) {
  const struct {
    std::chrono::milliseconds pause;
    const char* text;
  } cases[] = {{1s, "1"}, {60s, "60"}, {500ms, "0.5"}, {1250ms, "1.25"}};
  for (const auto& c : cases) EXPECT_EQ(seconds_text(c.pause), c.text);
}

}  // namespace
}  // namespace vd::shell::test
