/*
 * Checks ordered and nested work on TaskRuntime, the single answer of a Reply, resource ids, and
 * the delivery of events. The resource test and the listener test send commands through an
 * AppFixture, as a page would. An emit only queues its scripts, so the listener test drains the
 * main queue before it counts what reached the QuietBackend.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <mutex>
#include <thread>

#include "app_fixture.hpp"
#include "shell/events.hpp"
#include "shell/resources.hpp"
#include "shell/task_runtime.hpp"

namespace vd::test {
namespace {


// Order is checked within each queue, not between the two: a and b share four workers and may run
// at the same time, which is why one mutex guards both lists.
TEST(TaskRuntime, SerialQueueKeepsPushOrderAcrossWorkers) {
  shell::TaskRuntime runtime(4);
  auto a = runtime.serial_queue();
  auto b = runtime.serial_queue();
  std::mutex mutex;
  std::vector<int> seen_a, seen_b;
  for (int i = 0; i < 2000; ++i) {
    a->push([&, i] {
      std::lock_guard lock(mutex);
      seen_a.push_back(i);
    });
    b->push([&, i] {
      std::lock_guard lock(mutex);
      seen_b.push_back(i);
    });
  }
  // After this no task is left to touch the lists, so they are read without the lock.
  runtime.drain();
  ASSERT_EQ(seen_a.size(), 2000u);
  ASSERT_EQ(seen_b.size(), 2000u);
  for (int i = 0; i < 2000; ++i) {
    ASSERT_EQ(seen_a[i], i);
    ASSERT_EQ(seen_b[i], i);
  }
}

// The inner task is spawned by a running one and sleeps for 50 ms. A drain that waited only for
// work known when it was called could return with done at 1.
TEST(TaskRuntime, DrainWaitsForTasksSpawnedByTasks) {
  shell::TaskRuntime runtime(2);
  std::atomic<int> done{0};
  runtime.spawn([&] {
    runtime.spawn([&] {
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
      ++done;
    });
    ++done;
  });
  runtime.drain();
  EXPECT_EQ(done.load(), 2);
}

// Copies share one settlement: the resolve through copy comes first, so the later reject through
// reply adds no outcome. The reply in the second block is destroyed unsettled, which itself
// reports a failure. That makes two outcomes, not three.
TEST(Reply, SettlesOnceAndDroppedRepliesReject) {
  std::vector<shell::Outcome> outcomes;
  {
    shell::Reply reply([&](shell::Outcome o) { outcomes.push_back(std::move(o)); });
    shell::Reply copy = reply;
    copy.resolve(1);
    reply.reject("late");
  }
  { shell::Reply dropped([&](shell::Outcome o) { outcomes.push_back(std::move(o)); }); }
  ASSERT_EQ(outcomes.size(), 2u);
  EXPECT_TRUE(outcomes[0].ok);
  EXPECT_EQ(outcomes[0].value, 1);
  EXPECT_FALSE(outcomes[1].ok);
}

struct Held : shell::Resource {};

TEST(Resources, IdsAreUniqueAmongLiveObjectsAndCloseReleases) {
  AppFixture fixture;
  auto& table = fixture.app->resources();
  auto first = table.add(std::make_shared<Held>());
  auto second = table.add(std::make_shared<Held>());
  EXPECT_NE(first, second);
  EXPECT_NE(table.get_as<Held>(first), nullptr);

  EXPECT_TRUE(fixture.call("plugin:resources|close", Json{{"rid", first}}).ok);
  EXPECT_EQ(table.get(first), nullptr);
  // A closed id is well formed and fails in the table lookup, while -1 and "1" below are refused
  // as arguments, with a message that names the expected type.
  auto again = fixture.call("plugin:resources|close", Json{{"rid", first}});
  EXPECT_EQ(again.value, "The resource id " + std::to_string(first) + " is invalid.");
  EXPECT_EQ(fixture.call("plugin:resources|close", Json{{"rid", -1}}).value,
            "invalid args `rid` for command `close`: invalid value: integer `-1`, expected u32");
  EXPECT_EQ(fixture.call("plugin:resources|close", Json{{"rid", "1"}}).value,
            "invalid args `rid` for command `close`: invalid type: string \"1\", expected u32");
}

TEST(Events, ListenersHearEmitsInOrderOnTheMainQueue) {
  AppFixture fixture;
  auto listen = fixture.call("plugin:event|listen",
                             Json{{"event", "store://change"}, {"target", {{"kind", "Any"}}}, {"handler", 7}});
  ASSERT_TRUE(listen.ok) << listen.value;
  // This listener must stay silent: if names were ignored, the three emits below would give six
  // scripts.
  fixture.call("plugin:event|listen", Json{{"event", "other"}, {"target", {{"kind", "Any"}}}, {"handler", 8}});

  std::thread worker([&] {
    for (int i = 0; i < 3; ++i) fixture.app->events().emit("store://change", Json{{"n", i}});
  });
  worker.join();
  // The worker has been joined, so all three emits are done, yet nothing may arrive before this
  // thread drains the queue.
  EXPECT_TRUE(fixture.backend.scripts.empty()) << "delivered off the main queue";
  fixture.app->main_queue().drain();
  ASSERT_EQ(fixture.backend.scripts.size(), 3u);
  for (int i = 0; i < 3; ++i) {
    const auto& script = fixture.backend.scripts[i].second;
    // 7 is the handler number given to listen; the payload's n shows that the emits kept their
    // order.
    EXPECT_NE(script.find("__run(7,"), std::string::npos) << script;
    EXPECT_NE(script.find("\"n\":" + std::to_string(i)), std::string::npos) << script;
  }

  // The value that listen returned is the event id that unlisten needs, not the handler number.
  fixture.call("plugin:event|unlisten", Json{{"event", "store://change"}, {"eventId", listen.value}});
  fixture.backend.scripts.clear();
  fixture.app->events().emit("store://change", Json{{"n", 9}});
  fixture.app->main_queue().drain();
  EXPECT_TRUE(fixture.backend.scripts.empty());

  EXPECT_FALSE(fixture.call("plugin:event|emit", Json{{"event", "bad name!"}}).ok);
}

// Any on either side matches. Otherwise the labels must agree, and AnyLabel reaches a webview
// listener of that label but does not hear what is sent to App.
TEST(Events, TargetsDecideWhoHears) {
  using K = shell::EventTarget::Kind;
  struct Case {
    shell::EventTarget listener, to;
    bool hears;
  };
  const Case cases[] = {
      {{K::Any, ""}, {K::Window, "main"}, true},
      {{K::Window, "main"}, {K::Any, ""}, true},
      {{K::Window, "main"}, {K::Window, "main"}, true},
      {{K::Window, "main"}, {K::Window, "other"}, false},
      {{K::Webview, "main"}, {K::AnyLabel, "main"}, true},
      {{K::AnyLabel, "main"}, {K::App, ""}, false},
  };
  for (const auto& c : cases) EXPECT_EQ(c.listener.hears(c.to), c.hears);
}

}  // namespace
}  // namespace vd::test
