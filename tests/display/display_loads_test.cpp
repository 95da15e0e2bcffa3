// Loads of the configured page: the first reveal, ticks, failures, strays.
#include "display_fixture.hpp"

namespace vd::shell::test {
namespace {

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

}  // namespace
}  // namespace vd::shell::test
