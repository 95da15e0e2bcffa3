/*
 * Checks how a page loaded out of sight is judged fit to be shown, first as a plain rule over
 * element counts and then through a whole load. The tests play the browser's part: they start a
 * FreshView, feed it address, commit, finish or failure, and move the fake clock so that its polls
 * and timeout run. What it asks of the platform is read from fake_platform.take(), and its
 * verdicts, ready or unready with a reason, from the host's own take(). Each take() empties its
 * list, so every expectation covers only what came since the last one.
 */
#include "display/fresh_view.hpp"

#include <gtest/gtest.h>

#include "fake_content_host.hpp"

namespace vd::shell::test {
namespace {

using Calls = std::vector<std::string>;

TEST(Readiness, APageLoadedUnseenIsReadyOnceItsElementsHaveSettled) {
  const struct {
    const char* what;
    // In order: whether the process could tell, the element count, and how long that count has
    // stood unchanged.
    Structure fresh;
    // Zero means there is no count to compare with, so even 3 settled elements are enough.
    std::uint64_t shown;
    bool ready;
    // Rows that leave this out use the default, which 900 ms falls short of and 1 s meets.
    std::chrono::milliseconds quiet = FreshView::kStructureQuiet;
  } cases[] = {
      {"its process cannot tell", {false, 100, 5s}, 100, false},
      {"an element added a moment ago", {true, 100, 900ms}, 100, false},
      {"a splash: few elements, long unchanged", {true, 8, 5s}, 100, false},
      {"built and settled", {true, 95, 1s}, 100, true},
      {"more than the shown page", {true, 140, 1s}, 100, true},
      {"nothing shown to compare with", {true, 3, 1s}, 0, true},
      {"a shorter quiet set", {true, 95, 300ms}, 100, true, 250ms},
      {"no quiet: once its elements are there", {true, 95, 0ms}, 100, true, 0ms},
      {"no quiet, still a splash", {true, 8, 0ms}, 100, false, 0ms},
  };
  for (const auto& c : cases) EXPECT_EQ(FreshView::ready_to_show(c.fresh, c.shown, c.quiet), c.ready) << c.what;
}

TEST(FreshView, ItLoadsIsRevalidatedUnseenAndIsReadyOnceItsPageIsBuilt) {
  FakeContentHost host;
  host.fake_platform.structures[1] = {true, 100, 1h};
  FreshView fresh(host, 2, "a fresh view at every tick", 0, host.address);
  fresh.start();
  EXPECT_EQ(host.fake_platform.take(), (Calls{"fresh 2 " + host.address}));
  fresh.address(host.address);
  fresh.committed();
  fresh.finished();
  EXPECT_EQ(host.fake_platform.take(), (Calls{"reload 2 " + host.address})) << "what the load took is revalidated";
  // The reload's own failure past a first load that came leaves its document there.
  host.fake_platform.structures[2] = {true, 20, 2s};
  // No unready event may follow, unlike a failure of the first load: the view goes on polling the
  // document it has.
  fresh.failed({LoadFailure::Kind::Failed, 0, "Frame load was interrupted"});
  host.time().advance(FreshView::kReadyPoll * 4);
  EXPECT_TRUE(host.take().empty()) << "its splash is not the page";
  host.fake_platform.structures[2] = {true, 99, 2s};
  host.time().advance(FreshView::kReadyPoll);
  EXPECT_EQ(host.take(), (Calls{"ready 2"}));
}

// The next page of several loads its own address, and is compared with what that page held when it was
// last shown, not with the page on screen, whose count says nothing of it.
TEST(FreshView, AnotherPageIsComparedWithItsOwnLastCount) {
  FakeContentHost host;
  const std::string next = "https://other.example/wall";
  host.fake_platform.structures[1] = {true, 900, 1h};
  FreshView fresh(host, 2, "the next page", 0, next, 40);
  fresh.start();
  EXPECT_EQ(host.fake_platform.take(), (Calls{"fresh 2 " + next}));
  fresh.address(next);
  fresh.committed();
  fresh.finished();
  EXPECT_EQ(host.fake_platform.take(), (Calls{"reload 2 " + next}));
  // Nine tenths of 40 is 36, so 30 must wait and the 38 set below passes.
  host.fake_platform.structures[2] = {true, 30, 2s};
  fresh.committed();
  fresh.finished();
  host.time().advance(FreshView::kReadyPoll * 4);
  EXPECT_TRUE(host.take().empty()) << "fewer than nine tenths of its own 40";
  host.fake_platform.structures[2] = {true, 38, 2s};
  host.time().advance(FreshView::kReadyPoll);
  EXPECT_EQ(host.take(), (Calls{"ready 2"})) << "ready far below the shown page's 900";
  EXPECT_EQ(fresh.elements(), 38u);
}

TEST(FreshView, AFreshViewThatDoesNotLoadIsUnreadyWithTheReason) {
  const struct {
    const char* what;
    std::function<void(FreshView&, FakeContentHost&)> happens;
    // A "tell" carries the failure text; the "unready" after it ends with the kind of failure. A
    // cancelled load and a strayed page give no "tell".
    Calls events;
  } cases[] = {
      {"refused",
       [](FreshView& f, FakeContentHost&) {
         f.failed({LoadFailure::Kind::Refused, 0, "Connection refused"});
       },
       {"tell could not be loaded: Connection refused", "unready 2 could not be loaded: Connection refused refused"}},
      {"a server error kept from the screen",
       [](FreshView& f, FakeContentHost&) {
         // Turning the response down makes the load end as cancelled, yet the reason given must
         // stay the HTTP status and not become "superseded" as in the plain cancel below.
         EXPECT_FALSE(f.response(503));
         f.failed({LoadFailure::Kind::Cancelled, 0, {}});
       },
       {"tell answered with HTTP status 503; the last page stays",
        "unready 2 answered with HTTP status 503; the last page stays http"}},
      {"cancelled",
       [](FreshView& f, FakeContentHost&) {
         f.failed({LoadFailure::Kind::Cancelled, 0, {}});
       },
       {"unready 2 its load was cancelled superseded"}},
      {"no answer",
       [](FreshView&, FakeContentHost& h) { h.time().advance(kLoadTimeout); },
       {"tell did not answer within 30 s", "unready 2 it did not load within 30 s timeout"}},
      {"gone elsewhere",
       [](FreshView& f, FakeContentHost&) { f.strayed(); },
       {"unready 2 its page went where it may not failed"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    FakeContentHost host;
    FreshView fresh(host, 2, "why", 0, host.address);
    fresh.start();
    c.happens(fresh, host);
    // The whole list is compared, so a second verdict or an extra "tell" fails the case too.
    EXPECT_EQ(host.take(), c.events);
  }
}

}  // namespace
}  // namespace vd::shell::test
