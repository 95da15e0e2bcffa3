/*
 * Checks that events emitted on another thread reach the page's listeners in order and only
 * through the main queue, and that the targets of listener and event decide who hears. Delivery
 * shows as scripts recorded by the fixture's backend, which appear once the main queue is drained.
 */
#include "bridge/events.hpp"

#include <gtest/gtest.h>

#include <thread>

#include "support/app_fixture.hpp"

namespace vd::test {
namespace {

TEST(Events, ListenersHearEmitsInOrderOnTheMainQueue) {
  AppFixture fixture;
  auto listen = fixture.call("plugin:event|listen",
                             Json{{"event", "store://change"}, {"target", {{"kind", "Any"}}}, {"handler", 7}});
  ASSERT_TRUE(listen.ok) << listen.value;
  // A listener for another event: were names ignored, its handler 8 would add scripts and the
  // count of three below would fail.
  fixture.call("plugin:event|listen", Json{{"event", "other"}, {"target", {{"kind", "Any"}}}, {"handler", 8}});

  std::thread worker([&] {
    for (int i = 0; i < 3; ++i) fixture.app->events().emit("store://change", Json{{"n", i}});
  });
  // Joined before the check, so all three emits are over and an empty script list means queued,
  // not late.
  worker.join();
  EXPECT_TRUE(fixture.backend.scripts.empty()) << "delivered off the main queue";
  fixture.app->main_queue().drain();
  ASSERT_EQ(fixture.backend.scripts.size(), 3u);
  for (int i = 0; i < 3; ++i) {
    const auto& script = fixture.backend.scripts[i].second;
    EXPECT_NE(script.find("__run(7,"), std::string::npos) << script;
    EXPECT_NE(script.find("\"n\":" + std::to_string(i)), std::string::npos) << script;
  }

  // The value that `listen` resolved to is the id needed to take the listener off again.
  fixture.call("plugin:event|unlisten", Json{{"event", "store://change"}, {"eventId", listen.value}});
  fixture.backend.scripts.clear();
  fixture.app->events().emit("store://change", Json{{"n", 9}});
  fixture.app->main_queue().drain();
  EXPECT_TRUE(fixture.backend.scripts.empty());

  EXPECT_FALSE(fixture.call("plugin:event|emit", Json{{"event", "bad name!"}}).ok);
}

TEST(Events, TargetsDecideWhoHears) {
  using K = shell::EventTarget::Kind;
  struct Case {
    shell::EventTarget listener, to;
    bool hears;
  };
  // `Any` matches on either side. Otherwise labels must agree, and `AnyLabel` hears a labelled
  // target but not `App`, which has no label.
  const Case cases[] = {
      {{K::Any, ""}, {K::Window, "main"}, true},           {{K::Window, "main"}, {K::Any, ""}, true},
      {{K::Window, "main"}, {K::Window, "main"}, true},    {{K::Window, "main"}, {K::Window, "other"}, false},
      {{K::Webview, "main"}, {K::AnyLabel, "main"}, true}, {{K::AnyLabel, "main"}, {K::App, ""}, false},
  };
  for (const auto& c : cases) EXPECT_EQ(c.listener.hears(c.to), c.hears);
}

}  // namespace
}  // namespace vd::test
