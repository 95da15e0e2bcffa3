/*
 * Times a process's restarts: ended() takes the wait from RestartPause and sets a timer, which on
 * firing notes the new start and then runs the caller's work.
 */
#include "display/process_recovery.hpp"

#include <utility>

namespace vd::shell {

ProcessRecovery::ProcessRecovery(std::shared_ptr<Clock> clock) : clock_(std::move(clock)) { started(); }

void ProcessRecovery::started() { pause_.started(clock_->now()); }

bool ProcessRecovery::end(std::string why) {
  if (!running()) return false;
  ending_ = std::move(why);
  return true;
}

std::string ProcessRecovery::why_ended(const std::string& why) const {
  if (!why.empty()) return why;
  return ending_.empty() ? "was ended" : ending_;
}

std::chrono::milliseconds ProcessRecovery::ended(std::function<void()> restart) {
  // The reason belongs to this one end, so why_ended must be asked before this clears it.
  ending_.clear();
  const auto pause = pause_.ended(clock_->now());
  restart_work_ = std::move(restart);
  restart_ = clock_->after(pause, [this] {
    restart_.reset();
    started();
    // Moved out before the call, so that work which itself leads to ended() can store its
    // successor here.
    std::exchange(restart_work_, nullptr)();
  });
  return pause;
}

std::string seconds_text(std::chrono::milliseconds pause) {
  std::string text = std::to_string(pause.count() / 1000.0);
  // to_string gives six decimals: 1500 ms is "1.500000" and becomes "1.5", while 2000 ms is cut to
  // "2." and then loses the point.
  text.erase(text.find_last_not_of('0') + 1);
  if (text.back() == '.') text.pop_back();
  return text;
}

}  // namespace vd::shell
