#include "display/display.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "fake_platform.hpp"
#include "support/fake_clock.hpp"

namespace vd::shell::test {
namespace {

// The content's budget in these tests: a view measured at 100 MiB is near it.
RenewalRules budget_of(std::uint64_t mib = 110) {
  RenewalRules rules;
  rules.budget_kib = mib * 1024;
  return rules;
}

class DisplayTest : public ::testing::Test {
 protected:
  std::shared_ptr<vd::test::FakeClock> clock = std::make_shared<vd::test::FakeClock>();
  FakePlatform platform;
  std::ostringstream log;
  // Without the content view made ready at start, which WarmStart looks at alone.
  Display display{platform, clock, log, budget_of(), false};
  Answers answers;
  const std::string url = "https://dash.example/board";

  void SetUp() override {
    display.start();
    platform.take();
  }

  void pass(std::chrono::milliseconds total) { pass_time(*clock, platform, total); }

  // Switched on, with the configured page loaded once and covering the window.
  ViewId shown_once() {
    display.page_display(true);
    display.page_content(url, answers.next());
    const ViewId view = display.content_view();
    display.content_address(view, url);
    display.content_committed(view);
    display.content_finished(view);
    pass(Display::kDrawSettle);
    // The reload that revalidates what the fresh load took from the cache.
    display.content_committed(view);
    display.content_finished(view);
    platform.take();
    return view;
  }
};

TEST_F(DisplayTest, OneOnFactHoldsTheScreenHidesThePointerAndOwnsTheContentView) {
  pass(Display::kPointerRest * 2);
  EXPECT_TRUE(platform.pointer.empty()) << "the pointer shows while off";
  display.page_display(true);
  display.page_display(true);
  EXPECT_EQ(platform.take(), (std::vector<std::string>{"hold"}));
  pass(Display::kPointerRest - 100ms);
  display.pointer_moved();
  pass(Display::kPointerRest - 100ms);
  EXPECT_TRUE(platform.pointer.empty()) << "a moving pointer stays";
  pass(200ms);
  EXPECT_EQ(platform.pointer, (std::vector<std::string>{"hidden"}));
  display.pointer_moved();
  pass(Display::kPointerRest);
  EXPECT_EQ(platform.pointer, (std::vector<std::string>{"hidden", "shown", "hidden"}));

  display.page_content(url, answers.next());
  const ViewId view = display.content_view();
  display.page_display(false);
  EXPECT_FALSE(display.on());
  EXPECT_EQ(display.content_view(), kPageView);
  const auto calls = platform.take();
  EXPECT_EQ(calls, (std::vector<std::string>{"create 1", "fresh 1 " + url, "release", "destroy 1"}));
  EXPECT_EQ(platform.pointer.back(), "shown") << "switched off, the pointer shows";
  EXPECT_EQ(answers.kinds(), (std::vector<std::string>{"off"}));
  // Late news of the view that went changes nothing.
  display.content_finished(view);
  display.web_process_ended(view, "crashed or was killed");
  const auto pointer = platform.pointer.size();
  pass(Display::kPointerRest * 2);
  EXPECT_TRUE(platform.take().empty());
  EXPECT_EQ(platform.pointer.size(), pointer);
  EXPECT_EQ(log.str(), "");

  display.page_content(url, answers.next());
  EXPECT_EQ(answers.kinds().back(), "off") << "no load while off";
}

TEST_F(DisplayTest, ContentCoversOnlyOnceItsFirstLoadHasFinishedAndDrawn) {
  display.page_display(true);
  platform.take();
  display.page_content(url, answers.next());
  const ViewId view = display.content_view();
  display.content_committed(view);
  pass(Display::kShownAfterCommit - 100ms);
  EXPECT_EQ(display.covering(), kPageView);
  display.content_finished(view);
  pass(Display::kDrawSettle - 10ms);
  EXPECT_EQ(display.covering(), kPageView) << "a view that has not drawn yet would show blank";
  EXPECT_TRUE(answers.got.empty());
  pass(10ms);
  EXPECT_EQ(display.covering(), view);
  EXPECT_EQ(answers.kinds(), (std::vector<std::string>{"shown"}));

  // A page that keeps loading counts as shown some time after its commit.
  display.content_address(view, url);
  display.page_content(url, answers.next());
  display.content_committed(view);
  pass(Display::kShownAfterCommit);
  EXPECT_EQ(answers.kinds(), (std::vector<std::string>{"shown", "shown"}));
}

TEST_F(DisplayTest, AFreshLoadIsReloadedOnceSoThatWhatItTookFromTheCacheIsRevalidated) {
  display.page_display(true);
  platform.take();
  display.page_content(url, answers.next());
  const ViewId view = display.content_view();
  display.content_address(view, url);
  display.content_committed(view);
  display.content_finished(view);
  pass(Display::kDrawSettle);
  EXPECT_EQ(platform.take(), (std::vector<std::string>{"create 1", "fresh 1 " + url, "cover 1", "reload 1 " + url}));
  display.content_committed(view);
  display.content_finished(view);
  pass(Display::kDrawSettle);
  EXPECT_TRUE(platform.take().empty()) << "a reload is not followed by another";
  EXPECT_EQ(answers.kinds(), (std::vector<std::string>{"shown"}));

  // A fresh load that ended elsewhere (a login page) is left there until the next tick.
  display.content_address(view, "https://login.example/");
  display.page_content(url, answers.next());
  display.content_address(view, "https://login.example/sso");
  display.content_committed(view);
  display.content_finished(view);
  EXPECT_EQ(platform.take(), (std::vector<std::string>{"fresh 1 " + url}));
}

// How each tick reloads, by where the content view is when it comes.
TEST_F(DisplayTest, TicksLoadTheConfiguredAddressAgainWhereverThePageWent) {
  const ViewId view = shown_once();
  const struct {
    std::string at;
    std::string way;
  } cases[] = {
      {url, "reload"},
      {url + "#/3", "reset"},
      {"https://dash.example/other?x=1", "reset"},
      {"https://login.example/sso", "fresh"},
      {"http://dash.example/board", "fresh"},
  };
  for (const auto& c : cases) {
    display.content_address(view, c.at);
    display.page_content(url, answers.next());
    EXPECT_EQ(platform.take(), (std::vector<std::string>{c.way + " 1 " + url})) << c.at;
    display.content_committed(view);
    display.content_finished(view);
  }
  EXPECT_EQ(answers.got.size(), 1 + std::size(cases));
}

// A reload repeats how the document was got: a document of the page's own (a form it sent by POST) is
// not reloaded, and neither is a navigation of the page's own that is under way.
TEST_F(DisplayTest, ThePagesOwnNavigationsAreNeverReloaded) {
  const ViewId view = shown_once();
  display.content_started(view);
  display.content_address(view, url);
  display.content_committed(view);
  display.content_finished(view);
  display.page_content(url, answers.next());
  EXPECT_EQ(platform.take(), (std::vector<std::string>{"fresh 1 " + url})) << "the page sent a form to itself";
  display.content_committed(view);
  display.content_finished(view);
  display.content_committed(view);
  display.content_finished(view);
  platform.take();

  display.content_started(view);
  display.content_address(view, "https://dash.example/next");
  display.page_content(url, answers.next());
  EXPECT_EQ(platform.take(), (std::vector<std::string>{"fresh 1 " + url})) << "the page is on its way elsewhere";
  // That navigation gives way to ours: nothing to tell, and the page need not retry sooner.
  display.content_failed(view, {LoadFailure::Kind::Cancelled, 0, "Load request cancelled"});
  EXPECT_EQ(answers.kinds().back(), "superseded");
  EXPECT_EQ(log.str(), "");
}

TEST_F(DisplayTest, SlowLoadsTakeLaterTicksAndTimeOut) {
  const ViewId view = shown_once();
  display.content_address(view, url);
  for (int tick = 0; tick < 3; ++tick) {
    display.page_content(url, answers.next());
    pass(5s);
  }
  EXPECT_EQ(platform.take(), (std::vector<std::string>{"reload 1 " + url})) << "one load, not one per tick";
  pass(Display::kLoadTimeout - 15s);
  EXPECT_EQ(platform.take(), (std::vector<std::string>{"stop 1"}));
  EXPECT_EQ(answers.kinds(), (std::vector<std::string>{"shown", "timeout", "timeout", "timeout"}));
  EXPECT_EQ(display.covering(), view) << "the old page stays";
  // The stop's own failure is no new news.
  display.content_failed(view, {LoadFailure::Kind::Failed, 0, "Load request cancelled"});
  EXPECT_EQ(log.str(), "vellmark: the page " + url + " did not answer within 30 s\n");
}

TEST_F(DisplayTest, FailuresKeepTheOldPageAndAreToldOnceUntilThePageIsShownAgain) {
  const ViewId view = shown_once();
  display.content_address(view, url);
  auto tick_fails = [&](LoadFailure failure) {
    display.page_content(url, answers.next());
    display.content_failed(view, failure);
  };
  tick_fails({LoadFailure::Kind::Refused, 0, "Connection refused"});
  tick_fails({LoadFailure::Kind::Refused, 0, "Connection refused"});
  tick_fails({LoadFailure::Kind::Dns, 0, "Name not resolved"});
  // A server error would replace the page: its response is kept from the screen.
  display.page_content(url, answers.next());
  EXPECT_TRUE(display.content_response(view, 404)) << "only server errors are kept back";
  EXPECT_FALSE(display.content_response(view, 503));
  display.content_failed(view, {LoadFailure::Kind::Failed, 0, "Frame load was interrupted"});
  EXPECT_EQ(display.covering(), view);
  ASSERT_EQ(answers.got.size(), 5u);
  EXPECT_EQ(answers.got[4]["reason"], (Json{{"kind", "http"}, {"status", 503}, {"text", ""}}));
  EXPECT_EQ(answers.kinds(), (std::vector<std::string>{"shown", "refused", "refused", "dns", "http"}));
  // Responses of the page's own navigations are not the display's to judge.
  EXPECT_TRUE(display.content_response(view, 500));

  display.page_content(url, answers.next());
  display.content_committed(view);
  display.content_finished(view);
  tick_fails({LoadFailure::Kind::Refused, 0, "Connection refused"});
  EXPECT_EQ(log.str(), "vellmark: the page " + url + " could not be loaded: Connection refused\n" +
                           "vellmark: the page " + url + " could not be loaded: Name not resolved\n" +
                           "vellmark: the page " + url + " answered with HTTP status 503; the last page stays\n" +
                           "vellmark: the page " + url + " could not be loaded: Connection refused\n");
}

TEST_F(DisplayTest, ANewAddressSupersedesTheLoadUnderWay) {
  shown_once();
  display.page_content(url, answers.next());
  platform.take();
  display.page_content("https://other.example/", answers.next());
  EXPECT_EQ(platform.take(), (std::vector<std::string>{"stop 1", "fresh 1 https://other.example/"}));
  EXPECT_EQ(answers.kinds(), (std::vector<std::string>{"shown", "superseded"}));
}

TEST_F(DisplayTest, AContentViewThatStraysIsLoadedAgainAtOnce) {
  const ViewId view = shown_once();
  display.content_address(view, "about:blank");
  display.content_strayed(view);
  EXPECT_EQ(platform.take(), (std::vector<std::string>{"fresh 1 " + url}));
}

// A process that ends soon after its start waits twice as long each time, up to a minute; a steady
// run starts over at a second. The same for the page's process and the content's.
TEST_F(DisplayTest, EndedWebProcessesComeBackAfterGrowingPauses) {
  const ViewId view = shown_once();
  struct Round {
    std::chrono::milliseconds ran;
    std::chrono::milliseconds pause;
  };
  const Round rounds[] = {{1s, 1s}, {1s, 2s}, {1s, 4s}, {Display::kHung * 10, 1s}};
  for (const auto& round : rounds) {
    pass(round.ran);
    platform.take();
    display.web_process_ended(kPageView, "crashed or was killed");
    display.web_process_ended(view, "crashed or was killed");
    EXPECT_EQ(display.covering(), kPageView) << "the content view has nothing to show";
    pass(round.pause - 10ms);
    EXPECT_EQ(platform.take(), (std::vector<std::string>{"cover 0"}));
    pass(10ms);
    EXPECT_EQ(platform.take(), (std::vector<std::string>{"load_page recover", "fresh 1 " + url}));
    display.content_committed(view);
    display.content_finished(view);
    pass(Display::kDrawSettle);
    EXPECT_EQ(display.covering(), view);
  }
  const std::string text = log.str();
  EXPECT_NE(text.find("vellmark: the web process crashed or was killed; the display page is loaded again in 4 s, "
                      "switched on\n"),
            std::string::npos)
      << text;
  EXPECT_NE(
      text.find("vellmark: the web process of the page " + url + " crashed or was killed; it is loaded again in 2 s\n"),
      std::string::npos)
      << text;
}

TEST_F(DisplayTest, TicksDuringAContentRestartWaitForIt) {
  const ViewId view = shown_once();
  display.web_process_ended(view, "exceeded its memory limit");
  platform.take();
  display.page_content(url, answers.next());
  EXPECT_TRUE(platform.take().empty());
  pass(1s);
  EXPECT_EQ(platform.take(), (std::vector<std::string>{"fresh 1 " + url}));
  display.content_committed(view);
  display.content_finished(view);
  pass(Display::kDrawSettle);
  EXPECT_EQ(answers.kinds(), (std::vector<std::string>{"shown", "shown"}));
}

TEST_F(DisplayTest, AProcessThatStopsAnsweringIsEnded) {
  const ViewId view = shown_once();
  // The content's process hangs; the page's keeps answering.
  for (auto t = 0ms; t < Display::kHung + Display::kBeat; t += 100ms) {
    clock->advance(100ms);
    for (auto& answered : std::exchange(platform.pings[kPageView], {})) answered();
  }
  EXPECT_EQ(platform.take(), (std::vector<std::string>{"end 1"}));
  display.web_process_ended(view, "");
  EXPECT_NE(log.str().find("of the page " + url + " stopped responding for 8 s; it is loaded again in 1 s"),
            std::string::npos)
      << log.str();
  EXPECT_EQ(platform.take(), (std::vector<std::string>{"cover 0"}));
  // WebKit's own word for it ends the process too, once.
  pass(1s);
  display.web_process_unresponsive(view);
  display.web_process_unresponsive(view);
  EXPECT_EQ(platform.take(), (std::vector<std::string>{"fresh 1 " + url, "end 1"}));

  // The page's process: ended and loaded again as the display was.
  display.web_process_ended(view, "");
  platform.take();
  clock->advance(Display::kHung + Display::kBeat);
  auto calls = platform.take();
  EXPECT_NE(std::find(calls.begin(), calls.end(), "end 0"), calls.end());
  display.web_process_ended(kPageView, "");
  pass(1s);
  calls = platform.take();
  EXPECT_NE(std::find(calls.begin(), calls.end(), "load_page recover"), calls.end());
}

TEST_F(DisplayTest, EscapeIsHandedToThePageAndAStuckPageIsEndedSwitchedOff) {
  shown_once();
  display.escape_pressed();
  ASSERT_EQ(platform.take(), (std::vector<std::string>{"escape"}));
  platform.escapes.back()(true);
  pass(Display::kEscapeAnswer * 2);
  EXPECT_TRUE(platform.take().empty());

  // Not taken: a page still starting. The press is sent again until a document takes it.
  display.escape_pressed();
  platform.escapes.back()(false);
  pass(Display::kEscapeResend);
  EXPECT_EQ(platform.take(), (std::vector<std::string>{"escape", "escape"}));
  platform.escapes.back()(true);

  // No answer: the page's process is stuck. The foreign page goes at once, the page comes back off.
  display.escape_pressed();
  pass(Display::kEscapeAnswer);
  EXPECT_EQ(platform.take(), (std::vector<std::string>{"escape", "release", "cover 0", "destroy 1", "end 0"}));
  EXPECT_FALSE(display.on());
  platform.escapes.back()(true);  // too late: counted for nothing
  display.web_process_ended(kPageView, "");
  pass(1s);
  EXPECT_EQ(platform.take(), (std::vector<std::string>{"load_page off"}));
  EXPECT_NE(log.str().find("the web process was ended: the page did not answer Escape; the display page is loaded "
                           "again in 1 s, switched off"),
            std::string::npos)
      << log.str();
}

TEST_F(DisplayTest, TheStatusTellsWhatIsOnScreen) {
  std::vector<DisplayStatus> seen;
  display.on_status([&](const DisplayStatus& status) { seen.push_back(status); });
  display.page_loaded();
  display.page_loaded();
  ASSERT_EQ(seen.size(), 1u);
  EXPECT_TRUE(seen.back().ready);
  const ViewId view = shown_once();
  EXPECT_TRUE(seen.back().on);
  EXPECT_EQ(seen.back().address, url);
  ASSERT_TRUE(seen.back().loaded.has_value());
  const auto first = *seen.back().loaded;
  pass(10s);
  display.content_address(view, url);
  display.page_content(url, answers.next());
  display.content_failed(view, {LoadFailure::Kind::Refused, 0, "Connection refused"});
  EXPECT_EQ(seen.back().failure, "could not be loaded: Connection refused");
  EXPECT_EQ(*seen.back().loaded, first) << "the last good load stays told";
  display.web_process_ended(view, "crashed or was killed");
  display.web_process_ended(kPageView, "crashed or was killed");
  EXPECT_EQ(seen.back().restarts, 2u);
  pass(1s);
  display.content_committed(view);
  display.content_finished(view);
  pass(Display::kDrawSettle);
  EXPECT_EQ(seen.back().failure, "");
  EXPECT_EQ(*seen.back().loaded - first, 11s + Display::kDrawSettle);
  display.page_display(false);
  EXPECT_FALSE(seen.back().on);
}

// The page's own script errors, as its web process tells them: counted since the last load of the
// document on screen, the first few of each load on the log.
TEST_F(DisplayTest, ThePagesOwnErrorsAreCountedPerLoadAndTheFirstFewLogged) {
  std::vector<DisplayStatus> seen;
  display.on_status([&](const DisplayStatus& status) { seen.push_back(status); });
  const ViewId view = shown_once();
  display.content_address(view, url);
  ASSERT_EQ(seen.back().page_errors, 0u);
  auto error = [&](int n) { return "Error: boom " + std::to_string(n) + " (" + url + ":3)"; };
  for (int n = 1; n <= 5; ++n) display.content_page_error(view, error(n));
  EXPECT_EQ(seen.back().page_errors, 5u);
  EXPECT_EQ(seen.back().last_page_error, error(5));
  const std::string line = "vellmark: the page " + url + " has a script error: ";
  EXPECT_EQ(log.str(), line + error(1) + "\n" + line + error(2) + "\n" + line + error(3) + "\n");
  // Past those the web process tells one by one: counted only.
  display.content_page_errors_untold(view, 40);
  EXPECT_EQ(seen.back().page_errors, 45u);
  EXPECT_EQ(seen.back().last_page_error, error(5));

  // A load that fails keeps the page on screen, and what is told of its errors.
  display.page_content(url, answers.next());
  display.content_failed(view, {LoadFailure::Kind::Refused, 0, "Connection refused"});
  EXPECT_EQ(seen.back().page_errors, 45u);

  // The next load that commits counts anew, and its first errors are logged again.
  log.str("");
  display.page_content(url, answers.next());
  display.content_committed(view);
  EXPECT_EQ(seen.back().page_errors, 0u) << "told at the commit, not at the next change";
  EXPECT_EQ(seen.back().last_page_error, "");
  display.content_page_error(view, "unhandled rejection: 42");
  EXPECT_EQ(seen.back().page_errors, 1u);
  EXPECT_EQ(log.str(), line + "unhandled rejection: 42\n");
  display.content_finished(view);

  // A navigation of the page's own is a new document too; the line names where the page is.
  display.content_started(view);
  display.content_address(view, url + "/next");
  display.content_committed(view);
  EXPECT_EQ(seen.back().page_errors, 0u);
  log.str("");
  display.content_page_error(view, "Error: at\nline\ttwo");
  EXPECT_EQ(log.str(), "vellmark: the page " + url + "/next has a script error: Error: at line two\n")
      << "one line whatever the web process sent";
}

// Only the view on screen, or on its way there as the current one, counts: a renewal's fresh view is
// not the page until it takes over, and a display switched off shows no page at all.
TEST_F(DisplayTest, OnlyTheCurrentContentViewsErrorsCount) {
  const ViewId old = shown_once();
  display.content_page_error(old, "Error: old");
  // A long period: the next tick loads in a fresh view.
  pass(std::chrono::minutes(1));
  display.page_content(url, answers.next());
  const ViewId fresh = display.renewing_view();
  ASSERT_NE(fresh, kPageView);
  display.content_address(fresh, url);
  display.content_committed(fresh);
  display.content_page_error(fresh, "Error: unseen");
  EXPECT_EQ(display.status().page_errors, 1u);
  EXPECT_EQ(display.status().last_page_error, "Error: old");
  display.content_finished(fresh);
  // Its unseen reload, which revalidates what the fresh load took from the cache.
  display.content_committed(fresh);
  display.content_finished(fresh);
  pass(Display::kDrawSettle);
  ASSERT_EQ(display.content_view(), fresh);
  EXPECT_EQ(display.status().page_errors, 0u) << "a load came to the screen";
  EXPECT_EQ(display.status().last_page_error, "");
  display.content_page_error(old, "Error: late news of the view that went");
  display.content_page_error(fresh, "Error: shown");
  EXPECT_EQ(display.status().page_errors, 1u);
  EXPECT_EQ(display.status().last_page_error, "Error: shown");

  display.page_display(false);
  display.content_page_error(fresh, "Error: after the switch-off");
  display.content_page_errors_untold(fresh, 3);
  EXPECT_EQ(display.status().page_errors, 0u);
  EXPECT_EQ(display.status().last_page_error, "");
  const std::string line = "vellmark: the page " + url + " has a script error: ";
  std::string told;
  std::istringstream lines(log.str());
  for (std::string l; std::getline(lines, l);) {
    if (l.find("has a script error") != std::string::npos) told += l + "\n";
  }
  EXPECT_EQ(told, line + "Error: old\n" + line + "Error: shown\n");
}

TEST(LoadAhead, ErrorsOfThePageLoadedAheadCountFromWhenThePageAsksForIt) {
  const std::string url = "https://dash.example/board";
  auto clock = std::make_shared<vd::test::FakeClock>();
  FakePlatform platform;
  std::ostringstream log;
  Answers answers;
  Display display{platform, clock, log};
  display.load_ahead(url);
  display.start();
  display.content_address(1, url);
  display.content_committed(1);
  display.content_page_error(1, "Error: before the display was on");
  display.page_loaded();
  display.page_display(true);
  display.content_page_error(1, "Error: on, the page not asked for yet");
  EXPECT_EQ(display.status().page_errors, 0u);
  display.page_content(url, answers.next());
  display.content_page_error(1, "Error: asked for");
  EXPECT_EQ(display.status().page_errors, 1u);
  EXPECT_EQ(log.str(), "vellmark: the page " + url + " has a script error: Error: asked for\n");
}

TEST_F(DisplayTest, RemoteSwitchesAreEscapePressesAndReloadsAreTicks) {
  display.remote_switch(false);
  EXPECT_TRUE(platform.take().empty()) << "already off";
  display.remote_switch(true);
  display.remote_switch(true);
  EXPECT_EQ(platform.take(), (std::vector<std::string>{"escape"})) << "asked twice before the page switched: once";
  display.reload_now();
  EXPECT_TRUE(platform.take().empty()) << "nothing to load while off";
  platform.escapes.back()(true);
  const ViewId view = shown_once();
  display.content_address(view, url);
  display.reload_now();
  display.reload_now();
  EXPECT_EQ(platform.take(), (std::vector<std::string>{"reload 1 " + url}));
  display.remote_switch(true);
  EXPECT_TRUE(platform.take().empty()) << "already on";
  display.remote_switch(false);
  EXPECT_EQ(platform.take(), (std::vector<std::string>{"escape"}));
}

// The content's web process starts beside the display page's; it is used by the first load, and goes
// when the display stays off or the process dies.
TEST(WarmStart, TheViewMadeReadyAtStartIsTheFirstLoadsOrGoes) {
  const std::string url = "https://dash.example/board";
  auto clock = std::make_shared<vd::test::FakeClock>();
  std::ostringstream log;
  Answers answers;
  using Calls = std::vector<std::string>;
  auto pass = [&](FakePlatform& platform, std::chrono::milliseconds total) { pass_time(*clock, platform, total); };
  {
    SCOPED_TRACE("switched on at launch");
    FakePlatform platform;
    Display display{platform, clock, log};
    display.start();
    EXPECT_EQ(platform.take(), (Calls{"load_page normal", "create 1", "warm 1"}));
    display.page_loaded();
    display.page_display(true);
    display.page_content(url, answers.next());
    EXPECT_EQ(display.content_view(), 1u);
    EXPECT_EQ(platform.take(), (Calls{"hold", "fresh 1 " + url}));
    pass(platform, Display::kSpareKept * 2);
    EXPECT_EQ(display.content_view(), 1u);
    EXPECT_EQ(platform.take(), Calls{}) << "the view in use is not dropped";
  }
  {
    SCOPED_TRACE("off at launch");
    FakePlatform platform;
    Display display{platform, clock, log};
    display.start();
    platform.take();
    pass(platform, Display::kSpareKept * 3);  // a slow display page: kept until it has loaded
    display.page_loaded();
    pass(platform, Display::kSpareKept - 100ms);
    EXPECT_EQ(platform.take(), Calls{});
    pass(platform, 100ms);
    EXPECT_EQ(platform.take(), (Calls{"destroy 1"})) << "an unused foreign process stays while off";
    display.page_display(true);
    display.page_content(url, answers.next());
    EXPECT_EQ(platform.take(), (Calls{"hold", "create 2", "fresh 2 " + url}));
  }
  {
    SCOPED_TRACE("its process died");
    FakePlatform platform;
    Display display{platform, clock, log};
    display.start();
    platform.take();
    display.web_process_ended(1, "crashed or was killed");
    EXPECT_EQ(platform.take(), (Calls{"destroy 1"}));
    display.page_display(true);
    display.page_content(url, answers.next());
    EXPECT_EQ(platform.take(), (Calls{"hold", "create 2", "fresh 2 " + url}));
  }
  EXPECT_EQ(log.str(), "") << "nothing of it is told";
}

TEST(LoadAhead, TheSettingsAddressLoadsWhileThePageStartsAndShowsWhenAskedFor) {
  const std::string url = "https://dash.example/board";
  const std::string other = "https://other.example/";
  auto clock = std::make_shared<vd::test::FakeClock>();
  using Calls = std::vector<std::string>;
  // What the view made ready at start has got of its load by the time the page asks.
  enum class Got { Nothing, Committed, Finished, ServerError, Refused, ProcessDied };
  const struct {
    const char* what;
    Got got;
    std::string asked;
    Calls on_ask;  // the platform's calls when the page asks (after "hold")
    bool waits;    // the answer waits for the load made ahead to finish
  } cases[] = {
      {"loaded before the page asks", Got::Finished, url, {}, false},
      {"committed, still loading", Got::Committed, url, {}, true},
      {"not answered yet", Got::Nothing, url, {}, true},
      {"a server error", Got::ServerError, url, {"fresh 1 " + url}, true},
      {"refused", Got::Refused, url, {"fresh 1 " + url}, true},
      {"its process died", Got::ProcessDied, url, {"create 2", "fresh 2 " + url}, true},
      {"the page asks for another address, loaded", Got::Finished, other, {"fresh 1 " + other}, true},
      {"the page asks for another address, loading",
       Got::Nothing,
       other,
       {"destroy 1", "create 2", "fresh 2 " + other},
       true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    FakePlatform platform;
    std::ostringstream log;
    Answers answers;
    Display display{platform, clock, log};
    display.load_ahead(url);
    display.start();
    ASSERT_EQ(platform.take(), (Calls{"load_page normal", "create 1", "fresh 1 " + url}));
    display.content_address(1, url);
    switch (c.got) {
      case Got::Finished:
        display.content_committed(1);
        display.content_finished(1);
        break;
      case Got::Committed:
        display.content_committed(1);
        break;
      case Got::ServerError:
        EXPECT_FALSE(display.content_response(1, 503));
        display.content_failed(1, {LoadFailure::Kind::Cancelled, 0, {}});
        break;
      case Got::Refused:
        display.content_failed(1, {LoadFailure::Kind::Refused, 0, "refused"});
        break;
      case Got::ProcessDied:
        display.web_process_ended(1, "crashed or was killed");
        break;
      case Got::Nothing:
        break;
    }
    display.page_loaded();
    EXPECT_EQ(display.covering(), kPageView) << "nothing is seen before the page asks";
    display.page_display(true);
    display.page_content(c.asked, answers.next());
    Calls expected{"hold"};
    if (c.got == Got::ProcessDied) expected.insert(expected.begin(), "destroy 1");
    expected.insert(expected.end(), c.on_ask.begin(), c.on_ask.end());
    EXPECT_EQ(platform.take(), expected);
    const ViewId view = display.content_view();
    if (c.waits) {
      display.content_address(view, c.asked);
      if (c.got != Got::Committed) display.content_committed(view);
      display.content_finished(view);
    }
    EXPECT_TRUE(answers.got.empty()) << "answered once drawn";
    clock->advance(Display::kDrawSettle);
    EXPECT_EQ(display.covering(), view);
    ASSERT_EQ(answers.kinds(), (std::vector<std::string>{"shown"}));
    // As after any first load, what it took from the cache is revalidated.
    EXPECT_EQ(platform.take(),
              (Calls{"cover " + std::to_string(view), "reload " + std::to_string(view) + " " + c.asked}));
    EXPECT_EQ(log.str(), "") << "a load made ahead that failed is not told: the page's own load tells";
  }
}

TEST(LoadAhead, ADisplayThatStaysOffDropsWhatWasLoadedAhead) {
  auto clock = std::make_shared<vd::test::FakeClock>();
  FakePlatform platform;
  std::ostringstream log;
  Display display{platform, clock, log};
  display.load_ahead("https://dash.example/board");
  display.start();
  display.content_committed(1);
  display.content_finished(1);
  display.page_loaded();
  platform.take();
  pass_time(*clock, platform, Display::kSpareKept);
  EXPECT_EQ(platform.take(), (std::vector<std::string>{"destroy 1"}));
  EXPECT_EQ(display.covering(), kPageView);
}

class RenewalTest : public DisplayTest {
 protected:
  // The fresh view loads, is reloaded unseen to revalidate what the load took from the cache, and draws:
  // it takes the old one's place.
  void fresh_view_shows(ViewId fresh) {
    display.content_address(fresh, url);
    display.content_committed(fresh);
    display.content_finished(fresh);
    display.content_committed(fresh);
    display.content_finished(fresh);
    pass(Display::kDrawSettle);
  }
  // The view shown, measured at 100 MiB after its first load (a budget of 110 MiB), then at `then_mib`.
  ViewId shown_and_grown_to(std::uint64_t then_mib) {
    const ViewId old = shown_once();
    platform.sizes[old] = 100 * 1024;
    pass(Display::kMeasureEvery);
    platform.sizes[old] = then_mib * 1024;
    pass(Display::kMeasureEvery);
    return old;
  }
};

TEST_F(RenewalTest, APageThatGrowsPastItsBudgetIsRenewedUnseen) {
  const ViewId old = shown_once();
  platform.sizes[old] = 100 * 1024;
  pass(Display::kMeasureEvery);
  platform.sizes[old] = 105 * 1024;
  pass(Display::kMeasureEvery);
  EXPECT_EQ(display.renewing_view(), kPageView);
  platform.sizes[old] = 125 * 1024;
  pass(Display::kMeasureEvery);
  const ViewId fresh = display.renewing_view();
  ASSERT_NE(fresh, kPageView);
  EXPECT_EQ(platform.take(), (std::vector<std::string>{"create 2", "fresh 2 " + url}));
  EXPECT_EQ(display.covering(), old) << "the old page stays until the fresh one has drawn";
  platform.sizes[fresh] = 90 * 1024;
  fresh_view_shows(fresh);
  EXPECT_EQ(platform.take(), (std::vector<std::string>{"reload 2 " + url, "cover 2", "destroy 1"}))
      << "revalidated unseen, then shown in one step";
  EXPECT_EQ(display.content_view(), fresh);
  EXPECT_EQ(display.status().renewals, 1u);
  EXPECT_EQ(log.str(),
            "vellmark: the content view was renewed (it grew past its memory budget of 110 MiB): its web "
            "process held 125 MiB, the fresh one holds 90 MiB\n");
}

TEST_F(RenewalTest, AViewThatGrowsWhileATickLoadsIsRenewedAndTheTickAnsweredByTheFreshView) {
  const ViewId old = shown_once();
  platform.sizes[old] = 100 * 1024;
  pass(Display::kMeasureEvery);
  display.page_content(url, answers.next());
  EXPECT_EQ(platform.take(), (std::vector<std::string>{"reload 1 " + url}));
  platform.sizes[old] = 130 * 1024;
  pass(Display::kMeasureSoon);
  EXPECT_EQ(display.renewing_view(), kPageView) << "a load grows the view for a moment: it is let finish";
  pass(Display::kMeasureSoon);
  const ViewId fresh = display.renewing_view();
  ASSERT_NE(fresh, kPageView) << "a load under way holds the renewal up by a measure at most";
  const auto told = answers.got.size();
  fresh_view_shows(fresh);
  EXPECT_EQ(display.content_view(), fresh);
  ASSERT_EQ(answers.got.size(), told + 1);
  EXPECT_EQ(answers.kinds().back(), "shown");
}

// A display of its own for a table of cases: switched on, its page loaded once, first measured at 100 MiB
// (its budget is 110), then at the sizes given 2 s apart.
struct GrownDisplay {
  FakePlatform platform;
  std::ostringstream log;
  std::shared_ptr<vd::test::FakeClock> clock;
  Display display{platform, clock, log, budget_of(), false};
  ViewId view = kPageView;
  Answers answers;

  GrownDisplay(std::shared_ptr<vd::test::FakeClock> c, const std::string& url) : clock(std::move(c)) {
    display.start();
    display.page_display(true);
    display.page_content(url, answers.next());
    view = display.content_view();
    display.content_address(view, url);
    display.content_committed(view);
    display.content_finished(view);
    pass(Display::kDrawSettle);
    display.content_committed(view);
    display.content_finished(view);
    platform.sizes[view] = 100 * 1024;
    pass(Display::kMeasureEvery);
  }
  void pass(std::chrono::milliseconds total) { pass_time(*clock, platform, total); }
  void grow(const std::vector<std::uint64_t>& mib) {
    for (const auto m : mib) {
      platform.sizes[view] = m * 1024;
      pass(Display::kMeasureSoon);
    }
  }
};

TEST_F(RenewalTest, OnlyGrowthInTwoWindowsRunningIsAPace) {
  const struct {
    const char* what;
    std::vector<std::uint64_t> mib;
    bool renewed;
  } cases[] = {
      {"steady growth that would pass the limit before a fresh view is ready", {103, 106}, true},
      {"a load's passing growth", {109, 102, 103}, false},
      {"a step, then flat", {108, 108, 108}, false},
  };
  for (const auto& c : cases) {
    GrownDisplay g(clock, url);
    g.grow(c.mib);
    g.pass(Display::kMeasureEvery);
    ASSERT_EQ(g.display.renewing_view() != kPageView, c.renewed) << c.what;
    if (!c.renewed) continue;
    const ViewId fresh = g.display.renewing_view();
    g.display.content_address(fresh, url);
    for (int load = 0; load < 2; ++load) {
      g.display.content_committed(fresh);
      g.display.content_finished(fresh);
    }
    g.pass(Display::kDrawSettle);
    EXPECT_NE(g.log.str().find("(it would grow past its memory budget of 110 MiB before a fresh view is ready): its "
                               "web process held 106 MiB"),
              std::string::npos)
        << g.log.str();
  }
}

TEST_F(RenewalTest, AViewNearItsLimitIsMeasuredOftenAndABurstPastItRenewedAtOnce) {
  const struct {
    const char* what;
    std::uint64_t flat_mib;
    bool renewed_soon;
  } cases[] = {
      {"flat within a tenth of its budget of 110 MiB", 105, true},
      {"flat further below it", 95, false},
  };
  for (const auto& c : cases) {
    GrownDisplay g(clock, url);
    g.grow({c.flat_mib, c.flat_mib});
    ASSERT_EQ(g.display.renewing_view(), kPageView) << c.what;
    // A burst the two windows running did not foresee.
    g.platform.sizes[g.view] = 125 * 1024;
    g.pass(Display::kMeasureSoon);
    EXPECT_EQ(g.display.renewing_view() != kPageView, c.renewed_soon) << c.what;
    g.pass(Display::kMeasureEvery);
    EXPECT_NE(g.display.renewing_view(), kPageView) << c.what << ": by the regular measure at the latest";
  }
}

TEST_F(RenewalTest, ARenewalThePaceAsksForLetsTheTickUnderWayFinishFirst) {
  for (const bool finishes : {true, false}) {
    GrownDisplay g(clock, url);
    g.platform.take();
    g.display.page_content(url, g.answers.next());
    ASSERT_EQ(g.platform.take(), (std::vector<std::string>{"reload 1 " + url}));
    g.grow({103, 106});
    EXPECT_EQ(g.display.renewing_view(), kPageView) << "not two loads at once";
    if (finishes) {
      g.display.content_committed(g.view);
      g.display.content_finished(g.view);
    } else {
      // Still under way at the next measure: the renewal is not held up again.
      g.grow({109});
    }
    EXPECT_EQ(g.platform.take(), (std::vector<std::string>{"create 2", "fresh 2 " + url})) << finishes;
    EXPECT_EQ(g.display.renewing_view(), 2u);
  }
}

TEST_F(RenewalTest, APageThatLeaksFastIsMeasuredOftenAndRenewedWithTimeToSpare) {
  const ViewId old = shown_once();
  platform.sizes[old] = 100 * 1024;
  pass(Display::kMeasureEvery);
  // From its first size on, 2 MiB a second: its budget of 110 MiB comes before the next regular measure.
  std::uint64_t at_renewal = 0;
  for (std::uint64_t step = 1; step <= 150 && !at_renewal; ++step) {
    platform.sizes[old] = 100 * 1024 + step * 2048 / 10;
    pass(100ms);
    if (display.renewing_view() != kPageView) at_renewal = platform.sizes[old];
  }
  ASSERT_NE(at_renewal, 0u) << "never renewed";
  EXPECT_LT(at_renewal, 109u * 1024) << "the old view grows on while the fresh one loads";
}

// A live dashboard keeps more data as it runs: below its budget that is no reason for a swap, whatever
// it grew from; past it, or with no budget at all, the size alone decides.
TEST_F(RenewalTest, OnlyTheBudgetRenewsByTheSize) {
  const struct {
    const char* what;
    std::uint64_t budget_mib;
    std::uint64_t from_mib, to_mib;  // grown evenly over three hours
    bool renewed;
  } cases[] = {
      {"a dashboard that doubles, far below its budget", 2048, 200, 400, false},
      {"a dashboard that grows up to its budget", 400, 200, 420, true},
      {"no budget", 0, 200, 3000, false},
  };
  for (const auto& c : cases) {
    FakePlatform p;
    std::ostringstream l;
    Display d(p, clock, l, budget_of(c.budget_mib), false);
    d.start();
    d.page_display(true);
    d.page_content(url, answers.next());
    const ViewId view = d.content_view();
    d.content_committed(view);
    d.content_finished(view);
    bool renewed = false;
    const auto hours = std::chrono::hours(3);
    for (auto t = 0ms; t < hours && !renewed; t += 1s) {
      p.sizes[view] =
          (c.from_mib + (c.to_mib - c.from_mib) * t.count() / std::chrono::milliseconds(hours).count()) * 1024;
      pass_time(*clock, p, 1s);
      renewed = d.renewing_view() != kPageView;
    }
    EXPECT_EQ(renewed, c.renewed) << c.what << ": " << l.str();
  }
}

TEST_F(RenewalTest, LongPeriodsGetAFreshViewAtEveryTickAndLongRunsOneADay) {
  const ViewId old = shown_once();
  display.content_address(old, url);
  pass(std::chrono::minutes(1) - 1s);
  display.page_content(url, answers.next());
  EXPECT_EQ(platform.take(), (std::vector<std::string>{"reload 1 " + url})) << "a short period reloads";
  display.content_committed(old);
  display.content_finished(old);
  pass(std::chrono::minutes(1));
  display.page_content(url, answers.next());
  EXPECT_EQ(platform.take(), (std::vector<std::string>{"create 2", "fresh 2 " + url}));
  EXPECT_EQ(answers.got.size(), 2u) << "the tick is answered once the fresh view shows";
  fresh_view_shows(2);
  EXPECT_EQ(answers.kinds().back(), "shown");
  display.content_committed(2);
  display.content_finished(2);

  // Ticks every 10 s for a day: the first tick after it renews the view.
  for (auto run = 0s; run < std::chrono::hours(24); run += 10s) {
    display.page_content(url, answers.next());
    display.content_committed(2);
    display.content_finished(2);
    clock->advance(10s);
    platform.answer_pings();
  }
  display.page_content(url, answers.next());
  const auto calls = platform.take();
  EXPECT_EQ(calls.back(), "fresh 3 " + url);
  EXPECT_NE(std::find(calls.begin(), calls.end(), "create 3"), calls.end());
}

// A tick gets a fresh view when the period the page tells is long and the tick comes long after the last
// one: not when a late tick of a short period comes, nor at the first tick after the page came back.
TEST_F(RenewalTest, ThePeriodThePageTellsAndTheGapDecideAFreshViewPerTick) {
  const ViewId old = shown_once();
  display.content_address(old, url);
  pass(std::chrono::minutes(2));
  display.page_content(url, std::chrono::seconds(30), answers.next());
  EXPECT_EQ(platform.take(), (std::vector<std::string>{"reload 1 " + url})) << "half a minute's, whatever the gap";
  display.content_committed(old);
  display.content_finished(old);
  display.page_content(url, std::chrono::minutes(1), answers.next());
  EXPECT_EQ(platform.take(), (std::vector<std::string>{"reload 1 " + url})) << "right after the last tick";
  display.content_committed(old);
  display.content_finished(old);
  pass(std::chrono::minutes(1));
  display.page_content(url, std::chrono::minutes(1), answers.next());
  EXPECT_EQ(platform.take(), (std::vector<std::string>{"create 2", "fresh 2 " + url})) << "a minute's, a minute on";
}

TEST_F(RenewalTest, AFreshViewThatFailsIsDroppedAndTheOldOneStaysForAWhile) {
  const ViewId old = shown_and_grown_to(300);
  ASSERT_EQ(display.renewing_view(), 2u);
  // A tick while the fresh view loads is its load too.
  display.page_content(url, answers.next());
  display.content_failed(2, {LoadFailure::Kind::Refused, 0, "Connection refused"});
  EXPECT_EQ(display.renewing_view(), kPageView);
  EXPECT_EQ(display.covering(), old);
  EXPECT_EQ(answers.kinds().back(), "refused");
  auto calls = platform.take();
  EXPECT_EQ(calls.back(), "destroy 2");
  EXPECT_NE(log.str().find("the content view could not be renewed: could not be loaded: Connection refused; the "
                           "old one stays"),
            std::string::npos)
      << log.str();
  pass(Display::kRenewRetry - 1s);
  EXPECT_EQ(display.renewing_view(), kPageView) << "not again at once";
  pass(Display::kMeasureEvery + 1s);
  EXPECT_EQ(display.renewing_view(), 3u);

  // Its web process ends while it loads: dropped the same way.
  display.web_process_ended(3, "crashed or was killed");
  EXPECT_EQ(display.renewing_view(), kPageView);
  EXPECT_EQ(display.content_view(), old);
}

TEST_F(RenewalTest, EscapeDuringARenewalTakesBothViewsAway) {
  shown_and_grown_to(300);
  ASSERT_EQ(display.renewing_view(), 2u);
  platform.take();
  display.page_display(false);
  const auto calls = platform.take();
  EXPECT_NE(std::find(calls.begin(), calls.end(), "destroy 1"), calls.end());
  EXPECT_NE(std::find(calls.begin(), calls.end(), "destroy 2"), calls.end());
  display.content_finished(2);
  pass(Display::kDrawSettle);
  EXPECT_EQ(display.covering(), kPageView);
  EXPECT_EQ(display.status().renewals, 0u);
}

TEST_F(RenewalTest, WhenTheOldViewDiesTheFreshOneTakesOver) {
  const ViewId old = shown_and_grown_to(300);
  platform.take();
  display.web_process_ended(old, "exceeded its memory limit");
  EXPECT_EQ(display.content_view(), 2u);
  EXPECT_EQ(display.covering(), kPageView);
  fresh_view_shows(2);
  EXPECT_EQ(display.covering(), 2u);
}

// A single-page application's fresh view first draws its splash, and builds its content 1.5 s later.
TEST_F(RenewalTest, AFreshViewCoversOnlyOnceItsPageIsBuilt) {
  for (const bool builds : {true, false}) {
    SCOPED_TRACE(builds ? "it builds its content" : "it never settles");
    GrownDisplay g(clock, url);
    FakePlatform& p = g.platform;
    Display& d = g.display;
    p.structures[g.view] = {true, 120, 1h};
    g.grow({300});
    const ViewId fresh = d.renewing_view();
    ASSERT_NE(fresh, kPageView);
    p.structures[fresh] = {true, 6, 0ms};
    d.content_address(fresh, url);
    for (int load = 0; load < 2; ++load) {
      d.content_committed(fresh);
      d.content_finished(fresh);
    }
    auto since = 0ms;
    auto waited = 0ms;
    for (; d.covering() != fresh && waited < Display::kReadyMost + 1s; waited += 100ms) {
      // The splash, unchanged; then the content, built at once; or a page that keeps changing.
      const bool built = builds && waited >= 1500ms;
      if (built && waited == 1500ms) since = 0ms;
      p.structures[fresh] = {true, built ? 118u : 6u, builds ? since : 0ms};
      pass_time(*clock, p, 100ms);
      since += 100ms;
    }
    if (builds) {
      EXPECT_GE(waited, 1500ms + Display::kStructureQuiet) << "not its splash, not before it settled";
      EXPECT_LE(waited, 1500ms + Display::kStructureQuiet + Display::kReadyPoll + 100ms);
    } else {
      EXPECT_GE(waited, Display::kReadyMost) << "shown as it is at the latest";
      EXPECT_LE(waited, Display::kReadyMost + 200ms);
    }
    EXPECT_EQ(d.covering(), fresh);
    EXPECT_EQ(d.status().renewals, 1u);
  }
}

// The old view hangs while a fresh one loads: the fresh one takes over, and is watched as any other.
TEST_F(RenewalTest, AFreshViewThatTookAHungViewsPlaceIsWatchedToo) {
  for (const bool heartbeat : {true, false}) {
    SCOPED_TRACE(heartbeat ? "silent to the heartbeat" : "unresponsive by WebKit's word");
    GrownDisplay g(clock, url);
    FakePlatform& p = g.platform;
    Display& d = g.display;
    const ViewId old = g.view;
    auto pass_but = [&](ViewId hung, std::chrono::milliseconds total) {
      for (auto t = 0ms; t < total; t += 100ms) {
        clock->advance(100ms);
        for (auto& [view, waiting] : p.pings) {
          if (view != hung) {
            for (auto& answered : std::exchange(waiting, {})) answered();
          }
        }
      }
    };
    g.grow({300});
    const ViewId fresh = d.renewing_view();
    ASSERT_NE(fresh, kPageView);
    p.take();
    pass_but(old, Display::kHung + Display::kBeat);
    ASSERT_EQ(p.take(), (std::vector<std::string>{"end " + std::to_string(old)}));
    d.web_process_ended(old, "");
    ASSERT_EQ(d.content_view(), fresh);
    d.content_address(fresh, url);
    d.content_committed(fresh);
    d.content_finished(fresh);
    pass_but(kPageView, Display::kDrawSettle);
    ASSERT_EQ(d.covering(), fresh);
    p.take();

    if (heartbeat) {
      pass_but(fresh, Display::kHung + Display::kBeat);
    } else {
      d.web_process_unresponsive(fresh);
    }
    EXPECT_EQ(p.take(), (std::vector<std::string>{"end " + std::to_string(fresh)}));
    d.web_process_ended(fresh, "");
    pass_but(kPageView, 1s);
    const auto calls = p.take();
    EXPECT_NE(std::find(calls.begin(), calls.end(), "fresh " + std::to_string(fresh) + " " + url), calls.end())
        << ::testing::PrintToString(calls);
  }
}

// The display page's view holds something else than the page: it comes back as the display was.
TEST_F(DisplayTest, AStrayDisplayPageIsLoadedAgainAsTheDisplayWas) {
  display.page_strayed();
  EXPECT_EQ(platform.take(), (std::vector<std::string>{"load_page normal"}));
  display.page_display(true);
  platform.take();
  display.page_strayed();
  EXPECT_EQ(platform.take(), (std::vector<std::string>{"load_page recover"}));
  EXPECT_TRUE(display.on()) << "the content stays on screen meanwhile";
}

// Presses while no web process runs the page decide how it comes back.
TEST_F(DisplayTest, EscapeDuringARecoveryDecidesHowThePageComesBack) {
  const struct {
    bool on;
    int presses;
    std::string comes_back;
  } cases[] = {
      {true, 0, "load_page recover"}, {true, 1, "load_page off"},      {true, 2, "load_page recover"},
      {false, 0, "load_page normal"}, {false, 1, "load_page recover"},
  };
  for (const auto& c : cases) {
    FakePlatform p;
    Display d(p, clock, log);
    d.start();
    if (c.on) d.page_display(true);
    pass(2 * Display::kPointerRest);
    d.web_process_ended(kPageView, "crashed or was killed");
    for (int i = 0; i < c.presses; ++i) d.escape_pressed();
    if (c.on && c.presses % 2 == 1) {
      EXPECT_FALSE(d.on()) << "the operator's off shows at once";
    }
    p.take();
    clock->advance(Display::kHung);
    const auto calls = p.take();
    EXPECT_NE(std::find(calls.begin(), calls.end(), c.comes_back), calls.end())
        << c.on << " " << c.presses << ": " << ::testing::PrintToString(calls);
    EXPECT_TRUE(p.escapes.empty()) << "no press reached a page that was not there";
  }
}

// ---- while the screen sleeps --------------------------------------------------------------------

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
