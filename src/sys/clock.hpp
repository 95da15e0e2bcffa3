#pragma once

#include <chrono>
#include <functional>
#include <memory>

namespace vd::shell {

// Where delayed work waits and what time it is: the main loop in the program, a clock advanced by hand
// in tests.
class Clock {
 public:
  using TimePoint = std::chrono::steady_clock::time_point;

  // Delayed work that has not run yet; destroying the handle cancels it.
  class Timer {
   public:
    virtual ~Timer() = default;
  };

  virtual ~Clock() = default;
  virtual TimePoint now() const = 0;
  // The time of day, for what is told to people.
  virtual std::chrono::system_clock::time_point wall() const { return std::chrono::system_clock::now(); }
  // Runs `work` once, `delay` from now, on the clock's thread.
  virtual std::unique_ptr<Timer> after(std::chrono::milliseconds delay, std::function<void()> work) = 0;
};

// Timeouts on the default GLib main context, which the platform's event loop runs on the main thread.
// Timers may be started and cancelled from any thread.
std::shared_ptr<Clock> main_loop_clock();

}  // namespace vd::shell
