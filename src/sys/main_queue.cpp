/*
 * Posted work gathers under the lock, and one wake-up covers everything queued until drain takes
 * the batch.
 */
#include "sys/main_queue.hpp"

namespace vd::shell {

void MainQueue::set_waker(Waker waker) {
  bool pending;
  {
    std::lock_guard lock(mutex_);
    waker_ = std::move(waker);
    // Work posted before a waker was set has woken nobody yet.
    pending = !work_.empty() && !woken_;
    if (pending) woken_ = true;
  }
  if (pending && waker_) waker_();
}

void MainQueue::post(std::function<void()> work) {
  Waker waker;
  {
    std::lock_guard lock(mutex_);
    work_.push_back(std::move(work));
    if (woken_ || !waker_) return;
    woken_ = true;
    waker = waker_;
  }
  waker();
}

void MainQueue::drain() {
  std::deque<std::function<void()>> batch;
  {
    std::lock_guard lock(mutex_);
    batch.swap(work_);
    // Reset before the batch runs, so work posted meanwhile wakes again.
    woken_ = false;
  }
  for (auto& work : batch) work();
}

}  // namespace vd::shell
