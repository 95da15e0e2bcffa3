// The content view made ready at start and the address loaded ahead.
#include "display_fixture.hpp"

namespace vd::shell::test {
namespace {

// View 1 exists from the start, so its events can arrive before the page has asked for anything.
// Three errors are sent: with the display off, with it on but no address asked for, and after
// page_content. The last alone raises the count and reaches the log.
TEST(LoadAhead, ErrorsOfThePageLoadedAheadCountFromWhenThePageAsksForIt) {
  const std::string url = "https://dash.example/board";
  auto clock = std::make_shared<vd::test::FakeClock>();
  FakePlatform platform;
  std::ostringstream log;
  Answers answers;
  Display display{platform, clock, log};
  // Must come before start, which then loads this address into the view it makes. Without one,
  // start merely warms that view.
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

// Three fates of the view made at start, each with a platform and display of its own. The clock
// and the log are shared, so the check of the log at the end holds for all three.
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
    // There is no second create: the first load goes into the view that was warmed. From then on
    // it is the content view, and the time limit for an unused one no longer applies to it.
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
    // The countdown starts at page_loaded and not at start. Three times kSpareKept have passed
    // before it, yet the view gets the full kSpareKept from here: it is kept 100 ms short of that
    // and destroyed when it is reached.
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
    // An unused view whose process dies is dropped and not replaced at once. View 2 is created
    // when the page asks for its address.
    EXPECT_EQ(platform.take(), (Calls{"destroy 1"}));
    display.page_display(true);
    display.page_content(url, answers.next());
    EXPECT_EQ(platform.take(), (Calls{"hold", "create 2", "fresh 2 " + url}));
  }
  EXPECT_EQ(log.str(), "") << "nothing of it is told";
}

// Each case brings view 1 to one state and then lets the page ask. A load of the asked address
// that is finished or under way is taken over with no further load. One that failed is started
// again in the same view. A dead process, or a load under way for another address, costs a new
// view, while a finished page of another address is simply loaded over.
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
        // A response that is kept back ends its load, so the failure is told as well. The page's
        // request then starts a load of its own instead of taking over this one.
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
    // View 1 was destroyed when its process died, before the display was switched on, so that call
    // comes ahead of the hold.
    if (c.got == Got::ProcessDied) expected.insert(expected.begin(), "destroy 1");
    expected.insert(expected.end(), c.on_ask.begin(), c.on_ask.end());
    EXPECT_EQ(platform.take(), expected);
    const ViewId view = display.content_view();
    if (c.waits) {
      display.content_address(view, c.asked);
      // A load commits once. In the Committed case this was told before the page asked, and just
      // the end of the load is still to come.
      if (c.got != Got::Committed) display.content_committed(view);
      display.content_finished(view);
    }
    EXPECT_TRUE(answers.got.empty()) << "answered once drawn";
    // Even in the first case, where the load had finished before the page asked, the cover and the
    // answer wait for this time to pass.
    clock->advance(Display::kDrawSettle);
    EXPECT_EQ(display.covering(), view);
    ASSERT_EQ(answers.kinds(), (std::vector<std::string>{"shown"}));
    // As after any first load, what it took from the cache is revalidated.
    EXPECT_EQ(platform.take(),
              (Calls{"cover " + std::to_string(view), "reload " + std::to_string(view) + " " + c.asked}));
    EXPECT_EQ(log.str(), "") << "a load made ahead that failed is not told: the page's own load tells";
  }
}

// A page that has loaded completely gets no more time than an empty view: unless it is asked for
// within kSpareKept of page_loaded, it goes, and nothing of it has been seen.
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

// WebKit tells a view's new address while its load is asked for, before the call returns: the state of
// a view made to load must already be where its events are looked for, or the view's first load is
// never revalidated.
TEST(LoadAhead, AnAddressToldWhileTheLoadIsAskedForCounts) {
  // The test itself tells no address: they come through the during_load hook, from inside the load
  // call. If the display missed them, the reload that should follow each first load would be
  // absent from the calls, for view 1 as for view 2.
  const std::string url = "https://dash.example/board";
  using Calls = std::vector<std::string>;
  auto clock = std::make_shared<vd::test::FakeClock>();
  FakePlatform platform;
  std::ostringstream log;
  Answers answers;
  Display display{platform, clock, log};
  // Set before start, because start already asks for the load made ahead.
  platform.during_load = [&](ViewId view, const std::string& uri) { display.content_address(view, uri); };
  display.load_ahead(url);
  display.start();
  display.content_committed(1);
  display.content_finished(1);
  display.page_loaded();
  display.page_display(true);
  platform.take();
  display.page_content(url, std::chrono::minutes(1), answers.next());
  pass_time(*clock, platform, kDrawSettle);
  EXPECT_EQ(platform.take(), (Calls{"cover 1", "reload 1 " + url})) << "the load made ahead, revalidated";
  display.content_committed(1);
  display.content_finished(1);

  // A tick a period later loads a fresh view, which is revalidated unseen before it is shown.
  pass_time(*clock, platform, std::chrono::minutes(1));
  // Clears what the calls hold so far, so that the next list shows this tick alone. With a told
  // period of a minute and a gap as long, it gets a view of its own.
  platform.take();
  display.page_content(url, std::chrono::minutes(1), answers.next());
  EXPECT_EQ(platform.take(), (Calls{"create 2", "fresh 2 " + url}));
  display.content_committed(2);
  display.content_finished(2);
  // No cover yet: the end of the first load leads to the unseen reload, and the view may show
  // after that one.
  EXPECT_EQ(platform.take(), (Calls{"reload 2 " + url}));
}

}  // namespace
}  // namespace vd::shell::test
