// While the screen sleeps.
#include "display_fixture.hpp"

namespace vd::shell::test {
namespace {

TEST_F(RenewalTest, WhileTheScreenSleepsTicksAreHeldAndTheHoldGivenBackAndTheWakeLoadsAtOnce) {
  shown_once();
  display.screen_asleep(true);
  EXPECT_EQ(platform.take(), (std::vector<std::string>{"release"}));
  // A night of ticks at 10 s, a reload asked from outside among them: nothing is loaded.
  for (int tick = 0; tick < 3; ++tick) {
    display.page_content(url, 10s, answers.next());
    display.reload_now();
    pass(10s);
  }
  EXPECT_TRUE(platform.take().empty()) << "no load and no hold while asleep";
  EXPECT_EQ(answers.kinds(), (std::vector<std::string>{"shown", "superseded", "superseded"}))
      << "the held tick stands for those before it";
  // Switched off and on meanwhile: the held tick hears that, and the screen stays free.
  display.page_display(false);
  display.page_display(true);
  EXPECT_EQ(answers.kinds().back(), "off");
  EXPECT_EQ(platform.take(), (std::vector<std::string>{"cover 0", "destroy 1"}))
      << "the hold, given back at the sleep, is not given back twice, and none is taken at the switch-on";
  display.page_content(url, 10s, answers.next());
  EXPECT_TRUE(platform.take().empty());

  display.screen_asleep(false);
  EXPECT_EQ(platform.take(), (std::vector<std::string>{"hold", "create 2", "fresh 2 " + url}))
      << "the screen held again and the page asked for at once";
  display.content_address(2, url);
  display.content_committed(2);
  display.content_finished(2);
  pass(Display::kDrawSettle);
  EXPECT_EQ(answers.kinds().back(), "shown");
}

TEST_F(RenewalTest, AWakeWithoutATickReloadsTheShownPage) {
  const ViewId view = shown_once();
  display.content_address(view, url);
  display.screen_asleep(true);
  pass(1min);
  platform.take();
  display.screen_asleep(false);
  EXPECT_EQ(platform.take(), (std::vector<std::string>{"hold", "reload 1 " + url}));
}

TEST_F(RenewalTest, ARenewalThatFallsDueWhileTheScreenSleepsIsDoneThenUnseen) {
  const ViewId old = shown_once();
  display.content_address(old, url);
  pass(std::chrono::hours(20));
  display.screen_asleep(true);
  platform.take();
  // Hours with neither tick nor load, in steps that the heartbeat's answers keep alive.
  for (auto night = 0s; night < std::chrono::hours(4); night += 1s) {
    clock->advance(1s);
    platform.answer_pings();
  }
  ASSERT_EQ(display.renewing_view(), 2u) << "renewed once the view had run for a day";
  EXPECT_EQ(platform.take(), (std::vector<std::string>{"create 2", "fresh 2 " + url}));
  fresh_view_shows(2);
  EXPECT_EQ(platform.take(), (std::vector<std::string>{"reload 2 " + url, "cover 2", "destroy 1"}));
  EXPECT_NE(log.str().find("renewed (it had run for a day)"), std::string::npos) << log.str();
  // The fresh view's day starts now: nothing more in the rest of the night.
  for (auto night = 0s; night < std::chrono::hours(10); night += 1s) {
    clock->advance(1s);
    platform.answer_pings();
  }
  EXPECT_TRUE(platform.take().empty());
  EXPECT_EQ(display.status().renewals, 1u);
}

}  // namespace
}  // namespace vd::shell::test
