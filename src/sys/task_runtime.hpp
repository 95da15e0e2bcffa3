#pragma once

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>

typedef struct _GThreadPool GThreadPool;

namespace vd::shell {

using Task = std::function<void()>;

// Worker threads for commands that must not block the main thread.
class TaskRuntime {
 public:
  // Runs its tasks one at a time, in the order they were pushed, on the runtime's workers.
  class SerialQueue {
   public:
    void push(Task task);

   private:
    friend class TaskRuntime;
    explicit SerialQueue(TaskRuntime& runtime) : runtime_(runtime) {}
    void run_pending();

    TaskRuntime& runtime_;
    std::mutex mutex_;
    std::deque<Task> pending_;
    bool scheduled_ = false;
  };

  explicit TaskRuntime(unsigned workers = 2);
  ~TaskRuntime();
  TaskRuntime(const TaskRuntime&) = delete;
  TaskRuntime& operator=(const TaskRuntime&) = delete;

  void spawn(Task task);
  std::shared_ptr<SerialQueue> serial_queue();

  // Blocks until every task spawned or pushed so far, and every task those spawn, has run.
  void drain();

 private:
  static void run_task(void* data, void* self);
  void finished();

  GThreadPool* pool_ = nullptr;
  std::mutex mutex_;
  std::condition_variable idle_;
  std::size_t outstanding_ = 0;
};

}  // namespace vd::shell
