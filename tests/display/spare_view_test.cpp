/*
 * Exercises a view prepared before it is needed, either warmed empty or already loading an
 * address. After start, the tests report address, response, commit, finish or failure as a
 * platform would, then read back whether the view holds the wanted page and whether it is free for
 * another load.
 */
#include "display/spare_view.hpp"

#include <gtest/gtest.h>

#include "fake_platform.hpp"

namespace vd::shell::test {
namespace {

using Calls = std::vector<std::string>;

TEST(SpareView, WarmedItLoadsNothingAndServesAnyLoad) {
  FakePlatform platform;
  SpareView spare(1, "");
  spare.start(platform);
  EXPECT_EQ(platform.take(), (Calls{"warm 1"}));
  spare.address("about:blank");
  spare.committed();
  EXPECT_TRUE(spare.idle());
  // Warmed without an address it holds none, so even an empty one does not match.
  EXPECT_FALSE(spare.holds(""));
  EXPECT_EQ(spare.uri(), "");
}

// What its load ahead got decides whether the first load is that one, and whether its view may serve
// another load.
TEST(SpareView, ItsLoadAheadIsTheFirstLoadsUnlessItFailed) {
  const std::string url = "https://dash.example/board";
  enum class Got { Nothing, Committed, Finished, ServerError, Refused, FailedPastCommit, Strayed };
  const struct {
    const char* what;
    Got got;
    // holds and idle are separate answers: an unanswered load holds its address but is busy, a
    // refused one is free but holds nothing, and a finished one is both.
    bool holds, idle, committed, finished;
  } cases[] = {
      {"not answered yet", Got::Nothing, true, false, false, false},
      {"committed", Got::Committed, true, false, true, false},
      {"finished", Got::Finished, true, true, true, true},
      {"a server error", Got::ServerError, false, true, false, false},
      {"refused", Got::Refused, false, true, false, false},
      {"a failure past its commit", Got::FailedPastCommit, true, true, true, true},
      {"gone where it may not", Got::Strayed, false, true, false, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    FakePlatform platform;
    SpareView spare(1, url);
    spare.start(platform);
    EXPECT_EQ(platform.take(), (Calls{"fresh 1 " + url}));
    // The address gains a fragment: uri follows it, while holds below still goes by the address
    // asked for.
    spare.address(url + "#/1");
    switch (c.got) {
      case Got::Nothing:
        break;
      case Got::Finished:
        spare.committed();
        spare.finished();
        break;
      case Got::Committed:
        spare.committed();
        break;
      case Got::ServerError:
        // A false answer turns the load down; the commit and finish that still arrive do not make
        // it count as either.
        EXPECT_FALSE(spare.response(503));
        spare.committed();
        spare.finished();
        break;
      case Got::Refused:
        spare.failed({LoadFailure::Kind::Refused, 0, "refused"});
        break;
      case Got::FailedPastCommit:
        spare.committed();
        // Coming after the commit, this failure leaves the load finished instead of discarding it.
        spare.failed({LoadFailure::Kind::Failed, 0, "interrupted"});
        break;
      case Got::Strayed:
        spare.strayed();
        break;
    }
    EXPECT_EQ(spare.holds(url), c.holds);
    EXPECT_FALSE(spare.holds("https://other.example/"));
    EXPECT_EQ(spare.idle(), c.idle);
    EXPECT_EQ(spare.has_committed(), c.committed);
    EXPECT_EQ(spare.has_finished(), c.finished);
    EXPECT_EQ(spare.uri(), url + "#/1");
  }
}

}  // namespace
}  // namespace vd::shell::test
