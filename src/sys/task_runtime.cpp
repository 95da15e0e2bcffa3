#include "sys/task_runtime.hpp"

#include <glib.h>

#include <stdexcept>

namespace vd::shell {

TaskRuntime::TaskRuntime(unsigned workers) {
  GError* error = nullptr;
  // Exclusive: the workers are started here, so that a system without threads fails at start-up
  // rather than at the page's first command.
  pool_ = g_thread_pool_new(&TaskRuntime::run_task, this, static_cast<gint>(workers), TRUE, &error);
  if (!pool_) {
    std::string message = error ? error->message : "cannot start worker threads";
    g_clear_error(&error);
    throw std::runtime_error(message);
  }
}

TaskRuntime::~TaskRuntime() {
  drain();
  g_thread_pool_free(pool_, FALSE, TRUE);
}

void TaskRuntime::spawn(Task task) {
  {
    std::lock_guard lock(mutex_);
    ++outstanding_;
  }
  g_thread_pool_push(pool_, new Task(std::move(task)), nullptr);
}

void TaskRuntime::run_task(void* data, void* self) {
  std::unique_ptr<Task> task(static_cast<Task*>(data));
  (*task)();
  task.reset();
  static_cast<TaskRuntime*>(self)->finished();
}

void TaskRuntime::finished() {
  std::lock_guard lock(mutex_);
  if (--outstanding_ == 0) idle_.notify_all();
}

void TaskRuntime::drain() {
  std::unique_lock lock(mutex_);
  idle_.wait(lock, [this] { return outstanding_ == 0; });
}

std::shared_ptr<TaskRuntime::SerialQueue> TaskRuntime::serial_queue() {
  return std::shared_ptr<SerialQueue>(new SerialQueue(*this));
}

void TaskRuntime::SerialQueue::push(Task task) {
  std::lock_guard lock(mutex_);
  pending_.push_back(std::move(task));
  if (scheduled_) return;
  scheduled_ = true;
  runtime_.spawn([this] { run_pending(); });
}

// One worker at a time drains the queue, which keeps the order without holding a thread per queue.
void TaskRuntime::SerialQueue::run_pending() {
  for (;;) {
    Task task;
    {
      std::lock_guard lock(mutex_);
      if (pending_.empty()) {
        scheduled_ = false;
        return;
      }
      task = std::move(pending_.front());
      pending_.pop_front();
    }
    task();
  }
}

}  // namespace vd::shell
