/*
 * Checks how HangWatch tells a view that stopped answering from one that is merely late, ended,
 * not listened to or forgotten. The watch sends pings through a callback that hands over an answer
 * function; the tests keep these functions and call them, late or not at all, while a fake clock
 * moves on. A view silent for too long arrives at the third callback with its reason.
 */
#include "display/hang_watch.hpp"

#include <gtest/gtest.h>

#include <map>
#include <set>
#include <utility>
#include <vector>

#include "support/fake_clock.hpp"

namespace vd::shell::test {
namespace {

using namespace std::chrono_literals;

// Views 1 and 2 watched; the test decides which answer, and which are listened to.
struct Watched {
  std::shared_ptr<vd::test::FakeClock> clock = std::make_shared<vd::test::FakeClock>();
  std::map<ViewId, std::vector<std::function<void()>>> pings;
  std::set<ViewId> deaf;  // not listened to now
  std::vector<std::pair<ViewId, std::string>> hung;
  // Declared last because its callbacks use the members above through `this`: they exist before
  // the watch is built and outlive it.
  HangWatch watch{clock,
                  {[this](ViewId view, std::function<void()> answered) { pings[view].push_back(std::move(answered)); },
                   [this](ViewId view) { return !deaf.count(view); },
                   [this](ViewId view, const std::string& why) { hung.emplace_back(view, why); }}};

  Watched() {
    watch.watch(1);
    watch.watch(2);
    watch.start();
  }
  // Time passes; the views in `answering` answer every ping at once.
  void pass(std::chrono::milliseconds total, std::set<ViewId> answering) {
    // Small steps let an answer arrive between two beats; one big advance could run several beats
    // before a view had the chance to answer.
    for (auto t = 0ms; t < total; t += 100ms) {
      clock->advance(100ms);
      for (ViewId view : answering) {
        // The list is emptied before its answers run, so none is called twice and a ping sent
        // meanwhile lands in a fresh list.
        for (auto& answered : std::exchange(pings[view], {})) answered();
      }
    }
  }
};

TEST(HangWatch, AViewSilentForLongIsToldOnceItHasMissedEnoughBeats) {
  Watched w;
  w.pass(HangWatch::kHung + HangWatch::kBeat - 100ms, {2});
  EXPECT_TRUE(w.hung.empty()) << "a beat's grace past the limit";
  w.pass(100ms, {2});
  ASSERT_EQ(w.hung.size(), 1u);
  EXPECT_EQ(w.hung[0], (std::pair<ViewId, std::string>{1, "stopped responding for 8 s"}));
}

TEST(HangWatch, LateAnswersOfAnEndedProcessAndViewsNotListenedToDoNotCount) {
  {
    SCOPED_TRACE("the process ended; its answer comes late");
    Watched w;
    w.pass(HangWatch::kBeat, {});
    // Taken out of the list, so that pass() cannot call them before the test does.
    auto late = std::exchange(w.pings[1], {});
    w.watch.ended(1);
    w.pass(HangWatch::kBeat, {});
    for (auto& answered : late) answered();
    // One beat and kHung have now gone by since ended(1), just enough for a report. Had the late
    // answer counted, the silence would have begun a beat later and nothing would be told yet.
    w.pass(HangWatch::kHung, {2});
    ASSERT_EQ(w.hung.size(), 1u);
    EXPECT_EQ(w.hung[0].first, 1u);
  }
  {
    SCOPED_TRACE("down or being ended: not watched meanwhile");
    Watched w;
    w.deaf = {1};
    w.pass(HangWatch::kHung * 3, {2});
    // A view that is not listened to is not even pinged, so no silence can build up.
    EXPECT_TRUE(w.pings[1].empty());
    EXPECT_TRUE(w.hung.empty());
  }
  {
    SCOPED_TRACE("forgotten");
    Watched w;
    w.watch.forget(1);
    w.pass(HangWatch::kHung * 3, {2});
    EXPECT_TRUE(w.hung.empty());
  }
}

// The answer function outlives its watch here, as the list is declared outside the block; calling
// it must not reach into the destroyed watch.
TEST(HangWatch, AnAnswerAfterTheWatchIsGoneDoesNothing) {
  std::vector<std::function<void()>> pings;
  auto clock = std::make_shared<vd::test::FakeClock>();
  {
    HangWatch watch(clock, {[&](ViewId, std::function<void()> answered) { pings.push_back(std::move(answered)); },
                            [](ViewId) { return true; }, [](ViewId, const std::string&) {}});
    watch.watch(1);
    watch.start();
    clock->advance(HangWatch::kBeat);
  }
  ASSERT_EQ(pings.size(), 1u);
  pings[0]();
}

}  // namespace
}  // namespace vd::shell::test
