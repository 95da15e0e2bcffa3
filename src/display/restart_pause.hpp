#pragma once

#include <chrono>

namespace vd::shell {

// The pause before a web process that ended is started again: one second, doubling while it keeps
// ending soon after its start, at most a minute; a steady run starts over at one second.
class RestartPause {
 public:
  using Clock = std::chrono::steady_clock;
  static constexpr std::chrono::milliseconds kFirst{1000};
  static constexpr std::chrono::milliseconds kLongest{60000};
  static constexpr std::chrono::seconds kSteadyRun{60};

  // The web process (re)started at `now`.
  void started(Clock::time_point now) { started_ = now; }
  // It ended at `now`: how long to wait before starting it again.
  std::chrono::milliseconds ended(Clock::time_point now);

 private:
  Clock::time_point started_{};
  std::chrono::milliseconds pause_{0};
};

}  // namespace vd::shell
