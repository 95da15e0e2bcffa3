#pragma once

#include <chrono>
#include <condition_variable>
#include <functional>
#include <map>
#include <mutex>
#include <thread>

namespace vd::store {

// Delayed work keyed by owner: arming again replaces the waiting work and restarts its delay.
// One thread, started with the first arm, sleeps until the earliest deadline.
class SaveTimer {
 public:
  using Clock = std::chrono::steady_clock;

  SaveTimer() = default;
  ~SaveTimer() { stop(); }
  SaveTimer(const SaveTimer&) = delete;
  SaveTimer& operator=(const SaveTimer&) = delete;

  void arm(const void* owner, std::chrono::milliseconds delay, std::function<void()> work);
  void cancel(const void* owner);
  // Drops all waiting work and ends the thread; later arms are ignored.
  void stop();

 private:
  struct Waiting {
    Clock::time_point due;
    std::function<void()> work;
  };
  void run();

  std::mutex mutex_;
  std::condition_variable wake_;
  std::map<const void*, Waiting> waiting_;
  std::thread thread_;
  bool stopped_ = false;
};

}  // namespace vd::store
