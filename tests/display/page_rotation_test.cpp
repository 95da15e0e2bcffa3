// Several pages in turn, through the display that drives them, on the fake clock.
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "display/display.hpp"
#include "fake_platform.hpp"
#include "support/fake_clock.hpp"

namespace vd::shell::test {
namespace {

using Calls = std::vector<std::string>;

// Plays both the page that calls the display and the web views that load for it. A tick is one
// page_content() call with the whole list of pages; the display picks the page whose turn it is.
// Views are numbered in the order they are created, so the expected calls can name them.
class PageRotationTest : public ::testing::Test {
 protected:
  std::shared_ptr<vd::test::FakeClock> clock = std::make_shared<vd::test::FakeClock>();
  FakePlatform platform;
  std::ostringstream log;
  Display display{platform, clock, log, {}, false};
  Answers answers;
  const std::string a = "https://a.example/", b = "https://b.example/", c = "https://c.example/";
  // A space and a line break both part the addresses, so the one list tests both.
  const std::string pages = a + " " + b + "\n" + c;
  static constexpr auto kPeriod = std::chrono::milliseconds(10000);

  void SetUp() override {
    display.start();
    display.page_display(true);
    // Drops the calls of starting and switching on, which are not what these tests look at.
    platform.take();
  }
  void pass(std::chrono::milliseconds total) { pass_time(*clock, platform, total); }
  Clock::TimePoint ticked{};
  void tick() {
    ticked = clock->now();
    display.page_content(pages, kPeriod, answers.next());
  }
  // Time passes until `after` past the last tick.
  void until(std::chrono::milliseconds after) {
    // Counts from the last tick and not from now, so time already spent on loading is not added to
    // the period: 3 s after a tick, until(10 s) passes 7 s.
    pass(std::chrono::duration_cast<std::chrono::milliseconds>(ticked + after - clock->now()));
  }
  // The view loads `page`, is revalidated, and settles with `elements`.
  void loads(ViewId view, const std::string& page, std::uint64_t elements = 60) {
    // Set before the load events, so that it is there when the display asks what the view holds.
    platform.structures[view] = {true, elements, 2s};
    display.content_address(view, page);
    display.content_committed(view);
    display.content_finished(view);
    // The second pair of events is the revalidating reload; the view is not ready after the first
    // pair alone.
    display.content_committed(view);
    display.content_finished(view);
  }
  // The current view loads `page`, covers the window, and its revalidating reload comes.
  void current_loads(ViewId view, const std::string& page) {
    display.content_address(view, page);
    display.content_committed(view);
    display.content_finished(view);
    // The current view covers the window only after this pause, and its reload follows; loads()
    // needs no such wait for a view loaded ahead.
    pass(kDrawSettle);
    display.content_committed(view);
    display.content_finished(view);
  }
  // The first tick shows the first page in the current view.
  void first_shown() {
    tick();
    current_loads(1, a);
    // Later steps count on view 1 being shown.
    ASSERT_EQ(display.covering(), 1u);
    platform.take();
  }
};

TEST_F(PageRotationTest, EachTickShowsTheNextPageLoadedAheadAndTheFirstAfterTheLast) {
  first_shown();
  EXPECT_EQ(display.status().address, a);
  EXPECT_EQ(display.status().pages, (std::vector<std::string>{a, b, c}));
  std::vector<std::string> shown;
  ViewId view = 1;
  // Four turns over three pages, so the last two prove the step from c back to a and on to b.
  for (int turn = 0; turn < 4; ++turn) {
    SCOPED_TRACE("turn " + std::to_string(turn));
    const std::string next = std::vector<std::string>{b, c, a, b}[turn];
    // Stops 100 ms short of the lead, the time before a tick at which the next page starts to
    // load; the next until() goes the rest of the way.
    until(kPeriod - PageTurn::lead(kPeriod) - 100ms);
    EXPECT_TRUE(platform.take().empty()) << "not loaded before its lead";
    until(kPeriod - PageTurn::lead(kPeriod));
    const ViewId ahead = view + 1;
    EXPECT_EQ(platform.take(),
              (Calls{"create " + std::to_string(ahead), "fresh " + std::to_string(ahead) + " " + next}));
    loads(ahead, next);
    EXPECT_EQ(platform.take(), (Calls{"reload " + std::to_string(ahead) + " " + next}));
    until(kPeriod - 100ms);
    EXPECT_EQ(display.covering(), view) << "ready, it waits for its tick";
    until(kPeriod);
    tick();
    // The new view covers the window before the old one is destroyed, so there is no moment
    // without a page.
    EXPECT_EQ(platform.take(), (Calls{"cover " + std::to_string(ahead), "destroy " + std::to_string(view)}))
        << "at the tick, in one step";
    EXPECT_EQ(answers.kinds().back(), "shown");
    shown.push_back(display.status().address);
    view = ahead;
  }
  EXPECT_EQ(shown, (std::vector<std::string>{b, c, a, b}));
}

TEST_F(PageRotationTest, ANextPageThatFailsKeepsTheShownOneAndTheTurnGoesOn) {
  first_shown();
  pass(kPeriod - PageTurn::lead(kPeriod));
  EXPECT_EQ(platform.take(), (Calls{"create 2", "fresh 2 " + b}));
  // The failed view goes at once, but the answer waits for the tick that wanted its page.
  display.content_failed(2, {LoadFailure::Kind::Refused, 0, "Connection refused"});
  EXPECT_EQ(platform.take(), (Calls{"destroy 2"}));
  EXPECT_NE(log.str().find("the page " + b + " could not be loaded"), std::string::npos) << log.str();
  pass(PageTurn::lead(kPeriod));
  tick();
  EXPECT_EQ(display.covering(), 1u) << "the shown page stays";
  EXPECT_EQ(answers.kinds().back(), "refused");
  EXPECT_EQ(answers.got.back()["reason"]["address"], b) << "the answer names the page that failed";
  EXPECT_EQ(display.status().address, a);
  // The page after the failed one is next.
  pass(kPeriod - PageTurn::lead(kPeriod));
  // The turn moved past b although it was never shown; otherwise a page that keeps failing would
  // block those after it.
  EXPECT_EQ(platform.take(), (Calls{"create 3", "fresh 3 " + c}));
  loads(3, c);
  pass(PageTurn::lead(kPeriod));
  tick();
  EXPECT_EQ(display.covering(), 3u);
  EXPECT_EQ(display.status().address, c);
}

TEST_F(PageRotationTest, ATickBeforeTheNextPageIsReadyShowsItOnceReady) {
  first_shown();
  tick();
  EXPECT_EQ(platform.take(), (Calls{"create 2", "fresh 2 " + b})) << "not loaded ahead: loaded at the tick";
  // Still the one answer from the first page: the second tick is answered once b is shown.
  EXPECT_EQ(answers.got.size(), 1u);
  loads(2, b);
  // The tick has already come, so the view covers the window as soon as it is ready, without
  // waiting for another.
  EXPECT_EQ(platform.take(), (Calls{"reload 2 " + b, "cover 2", "destroy 1"}));
  EXPECT_EQ(answers.kinds().back(), "shown");
}

TEST_F(PageRotationTest, NothingShownYetTheTurnGoesOnInTheCurrentViewAndNamesTheFailedPage) {
  tick();
  EXPECT_EQ(platform.take(), (Calls{"create 1", "fresh 1 " + a}));
  display.content_failed(1, {LoadFailure::Kind::Dns, 0, "not found"});
  EXPECT_EQ(answers.got.back()["reason"]["address"], a);
  pass(kPeriod);
  EXPECT_TRUE(platform.take().empty()) << "nothing loaded ahead while nothing is shown";
  // With no page to keep on screen, the tick loads b straight into view 1: no second view is
  // created.
  tick();
  EXPECT_EQ(platform.take(), (Calls{"fresh 1 " + b}));
}

TEST_F(PageRotationTest, SwitchedOffDuringATurnBothViewsGo) {
  first_shown();
  pass(kPeriod - PageTurn::lead(kPeriod));
  EXPECT_EQ(platform.take(), (Calls{"create 2", "fresh 2 " + b}));
  tick();
  display.page_display(false);
  const Calls calls = platform.take();
  // Looked up rather than compared as a list, since the order in which the two views go does not
  // matter.
  EXPECT_NE(std::find(calls.begin(), calls.end(), "destroy 2"), calls.end());
  EXPECT_NE(std::find(calls.begin(), calls.end(), "destroy 1"), calls.end());
  EXPECT_EQ(answers.kinds().back(), "off");
  // On again: the turn resumes with the page that was shown.
  display.page_display(true);
  platform.take();
  tick();
  // Page a was on screen and b never got there, so the turn starts again at a. View 3 is new; the
  // numbers of destroyed views are not used again.
  EXPECT_EQ(platform.take(), (Calls{"create 3", "fresh 3 " + a}));
}

TEST_F(PageRotationTest, OnePageIsLoadedAsEver) {
  display.page_content(a, kPeriod, answers.next());
  current_loads(1, a);
  platform.take();
  pass(kPeriod);
  EXPECT_TRUE(platform.take().empty()) << "nothing loaded ahead";
  display.page_content(a, kPeriod, answers.next());
  // The tick reloads the one page in the view that shows it.
  EXPECT_EQ(platform.take(), (Calls{"reload 1 " + a}));
  EXPECT_EQ(display.status().pages, (std::vector<std::string>{a}));
}

TEST_F(PageRotationTest, TheNextActionShowsTheNextPageNow) {
  first_shown();
  // Asks for the turn without a tick: b loads right away and covers the window once ready, long
  // before the period is over.
  display.next_now();
  EXPECT_EQ(platform.take(), (Calls{"create 2", "fresh 2 " + b}));
  loads(2, b);
  EXPECT_EQ(platform.take(), (Calls{"reload 2 " + b, "cover 2", "destroy 1"}));
  EXPECT_EQ(display.status().address, b);
}

}  // namespace
}  // namespace vd::shell::test
