/*
 * Works out the wait before a restart: early ends in a row give 1, 2, 4, 8, 16, 32, then 60
 * seconds.
 */
#include "display/restart_pause.hpp"

#include <algorithm>

namespace vd::shell {

std::chrono::milliseconds RestartPause::ended(Clock::time_point now) {
  if (pause_.count() == 0 || now - started_ >= kSteadyRun)
    pause_ = kFirst;
  else
    pause_ = std::min(pause_ * 2, kLongest);
  return pause_;
}

}  // namespace vd::shell
