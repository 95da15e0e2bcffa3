/*
 * Checks how the display page is loaded again after its web process ended. An end is either asked
 * for with end(), which names a reason and the mode to come back in, or happens by itself; ended()
 * then reports it, and the reload comes after a pause. The fake platform records the loads, and
 * the log shows the words told.
 */
#include "display/page_recovery.hpp"

#include <gtest/gtest.h>

#include <sstream>

#include "fake_platform.hpp"
#include "support/fake_clock.hpp"

namespace vd::shell::test {
namespace {

using Calls = std::vector<std::string>;

struct Page {
  std::shared_ptr<vd::test::FakeClock> clock = std::make_shared<vd::test::FakeClock>();
  FakePlatform platform;
  std::ostringstream log;
  // Built from the clock, the log and the platform, so it has to stay below them.
  PageRecovery page{clock, log, platform};
  Page() {
    page.start();
    // Drops what start() asked of the platform, so that the tests see just the calls of the
    // recovery.
    platform.take();
  }
  // The reload after the first pause.
  Calls after_pause() {
    clock->advance(RestartPause::kFirst);
    return platform.take();
  }
};

// How the page comes back, by what ended it and what the display was.
TEST(PageRecovery, ThePageComesBackInTheModeItsEndAsks) {
  const struct {
    const char* what;
    StartMode asked;  // the end the program asks for; Normal: none, the process died
    bool on;
    const char* comes_back;
    const char* told;
  } cases[] = {
      {"died while on", StartMode::Normal, true, "load_page recover", ", switched on"},
      {"died while off", StartMode::Normal, false, "load_page normal", ""},
      {"hung while on", StartMode::Recover, true, "load_page recover", ", switched on"},
      {"stuck at an Escape", StartMode::Off, false, "load_page off", ", switched off"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    Page p;
    // Normal marks a crash: nothing is asked for, and ended() brings the reason itself. Otherwise
    // end() gave it, ended() gets an empty text, and the log still has to name the first.
    if (c.asked != StartMode::Normal) {
      p.page.end("stopped responding", c.asked);
      EXPECT_EQ(p.platform.take(), (Calls{"end 0"}));
    }
    p.page.ended(c.asked == StartMode::Normal ? "crashed or was killed" : "", c.on);
    EXPECT_TRUE(p.page.down());
    EXPECT_EQ(p.after_pause(), (Calls{c.comes_back}));
    EXPECT_EQ(p.log.str(), std::string("vellmark: the web process ") +
                               (c.asked == StartMode::Normal ? "crashed or was killed" : "stopped responding") +
                               "; the display page is loaded again in 1 s" + c.told + "\n");
  }
}

TEST(PageRecovery, AnOffAskedForMeanwhileWinsAndAPressWhileDownTurnsTheModeOver) {
  {
    SCOPED_TRACE("ending for a hang, then stuck at an Escape");
    Page p;
    p.page.end("stopped responding", StartMode::Recover);
    p.page.end("did not answer Escape", StartMode::Off);
    // The later Recover does not undo the Off, and the process is ended once for three requests.
    p.page.end("stopped responding", StartMode::Recover);
    EXPECT_EQ(p.platform.take(), (Calls{"end 0"})) << "one end";
    p.page.ended("", true);
    EXPECT_EQ(p.after_pause(), (Calls{"load_page off"}));
  }
  {
    SCOPED_TRACE("down: an end asked for sets how it comes back");
    Page p;
    p.page.ended("crashed or was killed", true);
    p.page.end("did not answer Escape", StartMode::Off);
    EXPECT_EQ(p.after_pause(), (Calls{"load_page off"}));
  }
  {
    SCOPED_TRACE("presses while down");
    Page p;
    p.page.ended("crashed or was killed", true);
    // The page was on, so the first press turns the coming mode to off and returns true; the
    // second turns it back and returns false. The reload is therefore "recover".
    EXPECT_TRUE(p.page.escape_while_down());
    EXPECT_FALSE(p.page.escape_while_down());
    p.page.strayed(true);
    EXPECT_EQ(p.after_pause(), (Calls{"load_page recover"})) << "a stray view while down waits for the reload";
  }
  {
    SCOPED_TRACE("a stray view while up");
    Page p;
    // With the page up there is no pause: the reload comes at once, in the mode given by the
    // argument.
    p.page.strayed(false);
    p.page.strayed(true);
    EXPECT_EQ(p.platform.take(), (Calls{"load_page normal", "load_page recover"}));
  }
}

}  // namespace
}  // namespace vd::shell::test
