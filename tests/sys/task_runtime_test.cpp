/*
 * Runs TaskRuntime with several workers and checks that each serial queue keeps its push order and
 * that drain() also waits for tasks added by running tasks. Results are read only after drain().
 */
#include "sys/task_runtime.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <mutex>
#include <thread>

namespace vd::test {
namespace {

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
  runtime.drain();
  ASSERT_EQ(seen_a.size(), 2000u);
  ASSERT_EQ(seen_b.size(), 2000u);
  for (int i = 0; i < 2000; ++i) {
    ASSERT_EQ(seen_a[i], i);
    ASSERT_EQ(seen_b[i], i);
  }
}

TEST(TaskRuntime, DrainWaitsForTasksSpawnedByTasks) {
  shell::TaskRuntime runtime(2);
  std::atomic<int> done{0};
  runtime.spawn([&] {
    runtime.spawn([&] {
      // The sleep holds the inner task back after the outer one has counted itself, so a drain()
      // that missed it would leave done at 1.
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
      ++done;
    });
    ++done;
  });
  runtime.drain();
  EXPECT_EQ(done.load(), 2);
}

}  // namespace
}  // namespace vd::test
