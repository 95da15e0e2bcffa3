/*
 * Runs delayed work for many owners on one background thread. Arming and cancelling edit the
 * waiting map under the mutex; the thread sleeps until the earliest deadline, takes what is due
 * out of the map and runs it. Stopping is final.
 */
#include "store/save_timer.hpp"

#include <algorithm>
#include <vector>

namespace vd::store {

void SaveTimer::arm(const void* owner, std::chrono::milliseconds delay, std::function<void()> work) {
  std::lock_guard lock(mutex_);
  if (stopped_) return;
  waiting_[owner] = {Clock::now() + delay, std::move(work)};
  if (!thread_.joinable()) thread_ = std::thread([this] { run(); });
  wake_.notify_one();
}

void SaveTimer::cancel(const void* owner) {
  std::lock_guard lock(mutex_);
  waiting_.erase(owner);
}

void SaveTimer::stop() {
  // Taken out under the lock but joined outside it, since run() needs the mutex to finish.
  std::thread thread;
  {
    std::lock_guard lock(mutex_);
    stopped_ = true;
    waiting_.clear();
    thread.swap(thread_);
  }
  wake_.notify_one();
  if (thread.joinable()) thread.join();
}

void SaveTimer::run() {
  std::unique_lock lock(mutex_);
  while (!stopped_) {
    if (waiting_.empty()) {
      wake_.wait(lock);
      continue;
    }
    auto next = std::min_element(waiting_.begin(), waiting_.end(),
                                 [](const auto& a, const auto& b) { return a.second.due < b.second.due; });
    auto now = Clock::now();
    if (next->second.due > now) {
      wake_.wait_until(lock, next->second.due);
      continue;
    }
    std::vector<std::function<void()>> due;
    for (auto it = waiting_.begin(); it != waiting_.end();) {
      if (it->second.due <= now) {
        due.push_back(std::move(it->second.work));
        it = waiting_.erase(it);
      } else {
        ++it;
      }
    }
    // Work runs unlocked, so it may arm or cancel again; a cancel that comes now no longer stops
    // it.
    lock.unlock();
    for (auto& work : due) work();
    lock.lock();
  }
}

}  // namespace vd::store
