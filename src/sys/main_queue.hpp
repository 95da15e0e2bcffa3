#pragma once

#include <deque>
#include <functional>
#include <mutex>

namespace vd::shell {

// Work handed to the main thread from anywhere, run there in the order it was posted.
class MainQueue {
 public:
  using Waker = std::function<void()>;

  // The backend's way to get `drain` called on the main thread soon; called with no lock held.
  void set_waker(Waker waker);
  void post(std::function<void()> work);
  // Main thread only.
  void drain();

 private:
  std::mutex mutex_;
  std::deque<std::function<void()>> work_;
  Waker waker_;
  bool woken_ = false;
};

}  // namespace vd::shell
