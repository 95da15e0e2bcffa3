// Renewals: by the budget, by the period, by the day, and what goes wrong around them.
#include "display_fixture.hpp"

namespace vd::shell::test {
namespace {

// The sizes 100 and 105 MiB leave the view alone, and 125, past the budget of 110, starts the
// renewal. The platform is given sizes in KiB, hence the factor of 1024 throughout these tests,
// while the log tells them in MiB.
TEST_F(RenewalTest, APageThatGrowsPastItsBudgetIsRenewedUnseen) {
  const ViewId old = shown_once();
  platform.sizes[old] = 100 * 1024;
  // A size set on the platform has no effect until the display next measures, so each new size is
  // followed by a wait of one measuring interval.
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
  // Set before the fresh view shows, because the log line written at the swap names this size
  // beside the old view's 125 MiB.
  platform.sizes[fresh] = 90 * 1024;
  fresh_view_shows(fresh);
  // The order matters: the old view is destroyed after the fresh one covers, so there is a page on
  // the screen at each step of the swap.
  EXPECT_EQ(platform.take(), (std::vector<std::string>{"reload 2 " + url, "cover 2", "destroy 1"}))
      << "revalidated unseen, then shown in one step";
  EXPECT_EQ(display.content_view(), fresh);
  EXPECT_EQ(display.status().renewals, 1u);
  EXPECT_EQ(log.str(),
            "vellmark: the content view was renewed (it grew past its memory budget of 110 MiB): its web "
            "process held 125 MiB, the fresh one holds 90 MiB\n");
}

// At the first measure the size of 130 MiB is already past the budget of 110, but the tick's
// reload is still under way and the renewal waits. At the second the reload has still not
// finished, and the renewal starts all the same.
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
  // Counted before the fresh view shows, to prove that the waiting tick gets exactly one answer
  // and gets it from the swap, not from the reload that was given up.
  const auto told = answers.got.size();
  fresh_view_shows(fresh);
  EXPECT_EQ(display.content_view(), fresh);
  ASSERT_EQ(answers.got.size(), told + 1);
  EXPECT_EQ(answers.kinds().back(), "shown");
}

// A display of its own for a table of cases: switched on, its page loaded once, first measured at 100 MiB
// (its budget is 110), then at the sizes given 2 s apart.
struct GrownDisplay {
  // Platform, log and clock are declared before the display, because members are initialised in
  // this order and the display is built from them. It is also destroyed before them.
  FakePlatform platform;
  std::ostringstream log;
  std::shared_ptr<vd::test::FakeClock> clock;
  Display display{platform, clock, log, budget_of(), false};
  ViewId view = kPageView;
  Answers answers;

  // Takes the fixture's clock, so time runs on from one case to the next, while views, sizes,
  // answers and log start anew with each GrownDisplay.
  GrownDisplay(std::shared_ptr<vd::test::FakeClock> c, const std::string& url) : clock(std::move(c)) {
    display.start();
    display.page_display(true);
    display.page_content(url, answers.next());
    view = display.content_view();
    display.content_address(view, url);
    display.content_committed(view);
    display.content_finished(view);
    pass(Display::kDrawSettle);
    // This second commit and finish belong to the reload that revalidates a first load. Without
    // them that reload would still be under way when a case begins, and a load under way holds a
    // renewal up.
    display.content_committed(view);
    display.content_finished(view);
    platform.sizes[view] = 100 * 1024;
    pass(Display::kMeasureEvery);
  }
  void pass(std::chrono::milliseconds total) { pass_time(*clock, platform, total); }
  // After the 100 MiB measured in the constructor, grow({103, 106}) gives the display two windows,
  // 100 to 103 and 103 to 106. It sizes the view shown first, not a fresh one.
  void grow(const std::vector<std::uint64_t>& mib) {
    for (const auto m : mib) {
      platform.sizes[view] = m * 1024;
      pass(Display::kMeasureSoon);
    }
  }
};

// 103 and 106 are two gains of 3 MiB in 2 s each. At 1.5 MiB a second the 4 MiB left to 110 last
// under 3 s, so the renewal starts below the budget. 109, 102, 103 gains 9 and then loses 7, and
// 108 three times gains 8 once and then nothing, so neither has two windows of growth at such a
// pace.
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
    // One more regular interval shows that the cases meant to keep their view are not renewed a
    // little later either.
    g.pass(Display::kMeasureEvery);
    ASSERT_EQ(g.display.renewing_view() != kPageView, c.renewed) << c.what;
    if (!c.renewed) continue;
    const ViewId fresh = g.display.renewing_view();
    // The address is told before the load finishes, as the reload that revalidates the view
    // depends on it. The two rounds below are the first load and that reload, after which the view
    // may show.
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

// A tenth of 110 MiB is 11, so the closer watch begins at about 99. A view at 105 lies inside and
// is measured again after the short interval; one at 95 lies outside and waits for the regular
// measure.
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
    // The same size twice leaves a last window without growth, so no pace asks for a renewal and
    // the burst tests the measuring interval alone.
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

// In both rounds a reload is under way when the pace, 3 MiB in each of two windows, asks for a
// renewal. If the load finishes, the renewal starts at that moment, with no time passed; if not,
// the next measure starts it, at 109 MiB and so still below the budget.
TEST_F(RenewalTest, ARenewalThePaceAsksForLetsTheTickUnderWayFinishFirst) {
  for (const bool finishes : {true, false}) {
    GrownDisplay g(clock, url);
    // Drops the calls made while the page was set up, so that the list checked next holds this
    // tick's calls alone.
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

// At 2 MiB a second the 10 MiB between the first size and the budget last 5 s. The loop allows 150
// steps of 100 ms, or 15 s, and ends at the first one with a renewal. The bound of 109 MiB leaves
// more than half a second of growth before the budget is reached.
TEST_F(RenewalTest, APageThatLeaksFastIsMeasuredOftenAndRenewedWithTimeToSpare) {
  const ViewId old = shown_once();
  platform.sizes[old] = 100 * 1024;
  pass(Display::kMeasureEvery);
  // From its first size on, 2 MiB a second: its budget of 110 MiB comes before the next regular measure.
  std::uint64_t at_renewal = 0;
  for (std::uint64_t step = 1; step <= 150 && !at_renewal; ++step) {
    // Multiplying before dividing keeps the growth at 204.8 KiB a step: ten steps add exactly 2048
    // KiB, where a step rounded to 204 would lose 8 of them.
    platform.sizes[old] = 100 * 1024 + step * 2048 / 10;
    pass(100ms);
    // Zero stands for not yet renewed. The sizes start at 100 MiB, so none of them can be mistaken
    // for it.
    if (display.renewing_view() != kPageView) at_renewal = platform.sizes[old];
  }
  ASSERT_NE(at_renewal, 0u) << "never renewed";
  EXPECT_LT(at_renewal, 109u * 1024) << "the old view grows on while the fresh one loads";
}

// A live dashboard keeps more data as it runs: below its budget that is no reason for a swap, whatever
// it grew from; past it, or with no budget at all, the size alone decides.
TEST_F(RenewalTest, OnlyTheBudgetRenewsByTheSize) {
  // The first case ends at 400 of its 2048 MiB. The second gains 220 MiB in three hours and
  // reaches its budget of 400 after about 2 h 44 min, inside the loop. In the third a budget of 0
  // stands for none, so even 3000 MiB brings no renewal.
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
    // The loop ends at the first renewal, because a further step would overwrite the flag with
    // whatever the state is by then, and the fresh view gets no load events here.
    for (auto t = 0ms; t < hours && !renewed; t += 1s) {
      // The division is done in whole MiB before the scaling to KiB, so the size rises in steps of
      // at most 1 MiB a second and shows no burst.
      p.sizes[view] =
          (c.from_mib + (c.to_mib - c.from_mib) * t.count() / std::chrono::milliseconds(hours).count()) * 1024;
      pass_time(*clock, p, 1s);
      renewed = d.renewing_view() != kPageView;
    }
    EXPECT_EQ(renewed, c.renewed) << c.what << ": " << l.str();
  }
}

// These ticks tell no period, so the gap between them decides: a second short of a minute brings a
// reload, a full minute a new view. The second half keeps the gap at 10 s, which leaves the view's
// age as the reason for the third view.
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
    // A day holds 8640 of these ticks. Each load is finished at once, so that none is under way
    // when the next tick comes, and the pings are answered by hand because the clock is moved
    // directly.
    display.page_content(url, answers.next());
    display.content_committed(2);
    display.content_finished(2);
    clock->advance(10s);
    platform.answer_pings();
  }
  display.page_content(url, answers.next());
  // The list holds the reloads of the whole day, so just its last call and the creation of view 3
  // are looked for.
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
  // A gap of two minutes would earn a fresh view, but the told period of 30 s rules it out. The
  // next tick tells a minute but comes without a gap, and is reloaded for the opposite reason. The
  // last tick has both.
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
  // The tick above shares the fresh view's load, so this one failure drops view 2 and answers the
  // tick as well.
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
  // The old view still holds 300 MiB, so the size keeps asking for a renewal and the retry delay
  // is what holds it back. The next wait adds a measuring interval, since the new attempt comes
  // with a measure. It gets view 3: the number of a dropped view is not used again.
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
  // A late event of a view already destroyed must neither cover the screen nor count as a renewal.
  display.content_finished(2);
  pass(Display::kDrawSettle);
  EXPECT_EQ(display.covering(), kPageView);
  EXPECT_EQ(display.status().renewals, 0u);
}

TEST_F(RenewalTest, WhenTheOldViewDiesTheFreshOneTakesOver) {
  const ViewId old = shown_and_grown_to(300);
  platform.take();
  display.web_process_ended(old, "exceeded its memory limit");
  // The fresh view takes the place at once, before it has drawn. Until it has, the display's own
  // page covers, not a blank view.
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
    // The third value is how long the structure has been unchanged, as the loop below feeds it.
    // Against the old view's 120 the splash has 6 and the built content 118, so a splash that
    // stays quiet does not pass for the page.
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
    // The second added to kReadyMost ends the loop if the view does not cover in time, so that the
    // checks below fail instead of the test running on.
    for (; d.covering() != fresh && waited < Display::kReadyMost + 1s; waited += 100ms) {
      // The splash, unchanged; then the content, built at once; or a page that keeps changing.
      const bool built = builds && waited >= 1500ms;
      // Building is a change, so the quiet time starts again from 0, and the view may cover one
      // kStructureQuiet later. The page that does not settle reports 0 at each step.
      if (built && waited == 1500ms) since = 0ms;
      p.structures[fresh] = {true, built ? 118u : 6u, builds ? since : 0ms};
      pass_time(*clock, p, 100ms);
      since += 100ms;
    }
    if (builds) {
      EXPECT_GE(waited, 1500ms + Display::kStructureQuiet) << "not its splash, not before it settled";
      // The slack is one poll, as the structure is looked at in intervals, and one step of the
      // loop above.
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
    // Advances the clock while one view leaves its pings unanswered. Given kPageView, it lets the
    // content views answer.
    auto pass_but = [&](ViewId hung, std::chrono::milliseconds total) {
      for (auto t = 0ms; t < total; t += 100ms) {
        clock->advance(100ms);
        for (auto& [view, waiting] : p.pings) {
          if (view != hung) {
            // The waiting list is emptied before its answers run, so a ping sent in the course of
            // an answer goes to a new list and not into the one being walked.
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
    // The display has asked the platform to end the process. The test reports the end in its
    // stead, and this report hands the place to the fresh view.
    d.web_process_ended(old, "");
    ASSERT_EQ(d.content_view(), fresh);
    d.content_address(fresh, url);
    d.content_committed(fresh);
    // One finished load is enough to cover here, because the view is now the content view. While
    // still renewing it would have been reloaded unseen first.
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
    // The view in use keeps its number when its process ends and is loaded anew within a second,
    // whereas a view still renewing would be destroyed.
    pass_but(kPageView, 1s);
    const auto calls = p.take();
    EXPECT_NE(std::find(calls.begin(), calls.end(), "fresh " + std::to_string(fresh) + " " + url), calls.end())
        << ::testing::PrintToString(calls);
  }
}

// The display page's view holds something else than the page: it comes back as the display was.

}  // namespace
}  // namespace vd::shell::test
