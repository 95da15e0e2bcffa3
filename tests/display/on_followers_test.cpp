/*
 * Checks what follows the display's on state: a hold that keeps the screen awake, and a pointer
 * that hides after resting for kPointerRest. The tests feed in switches, sleep changes and pointer
 * moves and read the effects from a fake platform. Holds and releases come through take(), which
 * empties them; the pointer calls pile up in a list of their own, so expectations on it show the
 * whole history.
 */
#include "display/on_followers.hpp"

#include <gtest/gtest.h>

#include "fake_platform.hpp"
#include "support/fake_clock.hpp"

namespace vd::shell::test {
namespace {

using Calls = std::vector<std::string>;

TEST(OnFollowers, TheScreenHoldAndThePointersRestFollowTheOnFact) {
  auto clock = std::make_shared<vd::test::FakeClock>();
  FakePlatform platform;
  OnFollowers followers(platform, clock);
  followers.pointer_moved();
  clock->advance(OnFollowers::kPointerRest * 2);
  EXPECT_TRUE(platform.pointer.empty()) << "off: the pointer always shows";

  followers.switched(true);
  followers.switched(true);
  EXPECT_EQ(platform.take(), (Calls{"hold"})) << "one hold for one on";
  clock->advance(OnFollowers::kPointerRest - 1ms);
  EXPECT_TRUE(platform.pointer.empty());
  clock->advance(1ms);
  EXPECT_EQ(platform.pointer, (Calls{"hidden"})) << "switched on under a resting pointer";
  // The move shows the pointer and starts its rest anew. The second move comes 1 ms before the
  // rest would end, so almost two rests pass without another "hidden".
  followers.pointer_moved();
  clock->advance(OnFollowers::kPointerRest - 1ms);
  followers.pointer_moved();
  clock->advance(OnFollowers::kPointerRest - 1ms);
  EXPECT_EQ(platform.pointer, (Calls{"hidden", "shown"})) << "a moving pointer stays";

  followers.switched(false);
  EXPECT_EQ(platform.take(), (Calls{"release"}));
  clock->advance(OnFollowers::kPointerRest * 2);
  EXPECT_EQ(platform.pointer, (Calls{"hidden", "shown"})) << "no rest while off";

  // Off while hidden: it shows at once.
  followers.switched(true);
  // A full rest hides the pointer, so switching off has something to undo.
  clock->advance(OnFollowers::kPointerRest);
  followers.switched(false);
  EXPECT_EQ(platform.pointer, (Calls{"hidden", "shown", "hidden", "shown"}));
}

// While the screen's output sleeps nothing holds it, on or not; the wake holds it again if on.
TEST(OnFollowers, TheHoldIsGivenBackWhileTheScreenSleeps) {
  auto clock = std::make_shared<vd::test::FakeClock>();
  FakePlatform platform;
  OnFollowers followers(platform, clock);
  followers.switched(true);
  followers.asleep(true);
  EXPECT_EQ(platform.take(), (Calls{"hold", "release"}));
  // Off and on while asleep change just what is remembered; the hold is taken at the wake.
  followers.switched(false);
  followers.switched(true);
  EXPECT_TRUE(platform.take().empty()) << "neither given back twice nor taken while asleep";
  followers.asleep(false);
  EXPECT_EQ(platform.take(), (Calls{"hold"}));
  followers.switched(false);
  followers.asleep(true);
  followers.asleep(false);
  EXPECT_EQ(platform.take(), (Calls{"release"})) << "off: the wake takes no hold";
}

}  // namespace
}  // namespace vd::shell::test
