// The display on and off, its processes, Escape, its status and the page's errors, on the fake clock.
#include "display_fixture.hpp"

namespace vd::shell::test {
namespace {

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

}  // namespace
}  // namespace vd::shell::test
