/*
 * Drives one content view through loading, the end of its web process and a postponed renewal, on
 * a fake host and clock. The tests play the platform's part by reporting the address, the commit
 * and the finish in that order, then advance time and compare the recorded calls. Taking the calls
 * empties the record, so each comparison covers what happened since the previous one.
 */
#include "display/current_view.hpp"

#include <gtest/gtest.h>

#include "fake_content_host.hpp"

namespace vd::shell::test {
namespace {

using Calls = std::vector<std::string>;

// Collects the answers given to callers: "shown" on success, otherwise the kind of the reason. The
// callbacks it hands out point back to it, so it is declared before the view and outlives it.
struct Answered {
  std::vector<std::string> kinds;
  Answer next() {
    return [this](Json outcome) {
      kinds.push_back(outcome["shown"].get<bool>() ? "shown" : outcome["reason"]["kind"].get<std::string>());
    };
  }
};

// A first load, drawn: the view covers, the ticks that joined it are answered, and the reload that
// revalidates what the fresh load took follows unseen.
TEST(CurrentView, AFirstLoadCoversOnceDrawnAndIsRevalidated) {
  FakeContentHost host;
  Answered answered;
  CurrentView view(host, 1, "", false, false);
  view.load({answered.next()});
  Answer tick = answered.next();
  EXPECT_TRUE(view.join(tick)) << "a tick while it loads is its";
  EXPECT_EQ(host.fake_platform.take(), (Calls{"fresh 1 " + host.address}));
  view.address(host.address);
  view.committed();
  view.finished();
  // A finished load is not yet a drawn one: one millisecond before the settle time has passed,
  // nobody has been answered.
  host.time().advance(kDrawSettle - 1ms);
  EXPECT_TRUE(answered.kinds.empty());
  host.time().advance(1ms);
  EXPECT_TRUE(view.shown());
  EXPECT_EQ(host.take(), (Calls{"cover 1", "loaded"}));
  EXPECT_EQ(answered.kinds, (std::vector<std::string>{"shown", "shown"}));
  // Asked for after the view is on screen, so the callers have their answers already while the
  // view counts as loading again.
  EXPECT_EQ(host.fake_platform.take(), (Calls{"reload 1 " + host.address}));
  EXPECT_TRUE(view.loading());
}

TEST(CurrentView, ItsProcessEndingTakesItFromTheScreenAndTicksWaitForItsReload) {
  FakeContentHost host;
  Answered answered;
  CurrentView view(host, 1, host.address, true, true);
  view.load({answered.next()});
  EXPECT_EQ(host.fake_platform.take(), (Calls{"reload 1 " + host.address}));
  view.end("stopped responding");
  // The repeated request changes nothing: a single "end 1" reaches the platform.
  view.end("stopped responding");
  EXPECT_EQ(host.fake_platform.take(), (Calls{"end 1"}));
  // The view leaves the screen when the process is reported gone, not when its end was requested.
  view.gone("");
  EXPECT_EQ(host.take(), (Calls{"uncover 1", "restarted"}));
  EXPECT_EQ(host.fake_log.str(), "vellmark: the web process of the page " + host.address +
                                     " stopped responding; it is loaded again in 1 s\n");
  // The first caller is still unanswered. This one joins it in the wait for the restart, and both
  // are answered by the same load.
  Answer tick = answered.next();
  EXPECT_TRUE(view.join(tick));
  host.time().advance(1s);
  EXPECT_EQ(host.fake_platform.take(), (Calls{"fresh 1 " + host.address})) << "nothing of its document is left";
  view.committed();
  view.finished();
  host.time().advance(kDrawSettle);
  EXPECT_EQ(answered.kinds, (std::vector<std::string>{"shown", "shown"}));
}

TEST(CurrentView, ARenewalAskedForDuringALoadIsAskedAgainOnceTheLoadCame) {
  for (const bool starts : {true, false}) {
    SCOPED_TRACE(starts ? "the renewal starts" : "no renewal can start");
    FakeContentHost host;
    host.renewal_starts = starts;
    CurrentView view(host, 1, host.address, true, true);
    view.load();
    // The view is loading, so the request and its reason are kept until the load has finished.
    view.renew_after_load("it grew past its memory budget of 110 MiB");
    view.committed();
    view.finished();
    host.fake_platform.take();
    // The reload is reported first and the renewal requested after it. No time has to pass, unlike
    // after a first load, which waits to be drawn.
    EXPECT_EQ(host.take(), (Calls{"loaded", "renew it grew past its memory budget of 110 MiB"}));
    // The kept request is used up even when the host could not start a renewal, so it is not
    // repeated after the next load.
    EXPECT_FALSE(view.renewal_waits());
    EXPECT_TRUE(host.fake_platform.take().empty()) << "a reload of ours is not revalidated again";
  }
}

}  // namespace
}  // namespace vd::shell::test
