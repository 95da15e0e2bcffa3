#pragma once

#include <chrono>
#include <functional>
#include <memory>
#include <string>

#include "display/restart_pause.hpp"
#include "sys/clock.hpp"

namespace vd::shell {

// One web process brought back after it ended: the pause before its restart (growing while it keeps
// ending soon after its start), the restart itself, and why the program ended it when it did.
class ProcessRecovery {
 public:
  // The process starts now.
  explicit ProcessRecovery(std::shared_ptr<Clock> clock);

  // The process (re)starts now.
  void started();
  // Down: ended, its restart not come yet.
  bool down() const { return restart_ != nullptr; }
  // The program has asked for its end, which has not come yet.
  bool ending() const { return !ending_.empty(); }
  // Neither down nor being ended: a process to watch.
  bool running() const { return !down() && !ending(); }

  // The program ends it for `why`: false, and nothing changes, when it is down or being ended already.
  bool end(std::string why);
  // How an end the platform told as `why` is told: the platform's words, or the program's own reason.
  std::string why_ended(const std::string& why) const;
  // It ended: `restart` runs after the pause returned, once the process counts as started again.
  std::chrono::milliseconds ended(std::function<void()> restart);

 private:
  std::shared_ptr<Clock> clock_;
  RestartPause pause_;
  std::unique_ptr<Clock::Timer> restart_;
  std::function<void()> restart_work_;
  std::string ending_;
};

// Seconds as a log line shows them: 1, 2, 0.5, as short as the value allows.
std::string seconds_text(std::chrono::milliseconds pause);

}  // namespace vd::shell
