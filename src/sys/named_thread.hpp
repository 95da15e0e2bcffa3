#pragma once

#include <pthread.h>

#include <cstddef>
#include <cstring>
#include <exception>
#include <functional>
#include <optional>
#include <string>

#include "base/result.hpp"

namespace vd::shell {

// What a thread hands back at the join: its value, or its own failure report.
template <class T>
struct ThreadResult {
  std::optional<T> value;
  std::string failure;
};

// Runs `work` on a new thread with `stack_size` bytes of stack and the given name, and joins it.
// Fails only when the thread cannot be started; a failure inside `work` comes back in ThreadResult.
template <class T>
Result<ThreadResult<T>> run_on_thread(const std::string& name, std::size_t stack_size, std::function<T()> work) {
  struct Job {
    std::function<T()> work;
    std::string name;
    ThreadResult<T> result;
  } job{std::move(work), name, {}};

  auto body = [](void* arg) -> void* {
    auto* job = static_cast<Job*>(arg);
    try {
      job->result.value.emplace(job->work());
    } catch (const std::exception& e) {
      job->result.failure = "thread '" + job->name + "' failed: " + e.what();
    } catch (...) {
      job->result.failure = "thread '" + job->name + "' failed";
    }
    return nullptr;
  };

  pthread_attr_t attr;
  pthread_attr_init(&attr);
  int rc = pthread_attr_setstacksize(&attr, stack_size);
  pthread_t thread;
  if (rc == 0) rc = pthread_create(&thread, &attr, body, &job);
  pthread_attr_destroy(&attr);
  if (rc != 0) return Result<ThreadResult<T>>::failure(std::strerror(rc));
#if defined(__linux__)
  pthread_setname_np(thread, name.substr(0, 15).c_str());
#endif
  pthread_join(thread, nullptr);
  return std::move(job.result);
}

}  // namespace vd::shell
