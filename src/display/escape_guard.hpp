#pragma once

#include <chrono>
#include <functional>
#include <iosfwd>
#include <memory>

#include "sys/clock.hpp"

namespace vd::shell {

// Hands Escape presses to the display page and guards them: a press that found no document of the
// page (its web process had just started) is pressed again shortly, and a page that does not answer in
// time is taken to be stuck. Escape therefore always ends as the operator meant it.
class EscapeGuard {
 public:
  // A page that has not answered Escape in this time is taken to be stuck.
  static constexpr std::chrono::milliseconds kAnswer{1000};
  // A press that found no page is pressed again this often, for at most 30 s: the page is up well before
  // that even on a loaded box.
  static constexpr std::chrono::milliseconds kResend{100};
  static constexpr unsigned kResendsMost = 300;

  struct Hooks {
    // Hands one press to the page; the callback gets whether a document of the page took it.
    std::function<void(std::function<void(bool taken)>)> hand_over;
    // A kept press, pressed again as the operator's.
    std::function<void()> press;
    // The page did not answer within kAnswer.
    std::function<void()> stuck;
  };

  EscapeGuard(std::shared_ptr<Clock> clock, std::ostream& log, Hooks hooks);
  ~EscapeGuard();
  EscapeGuard(const EscapeGuard&) = delete;
  EscapeGuard& operator=(const EscapeGuard&) = delete;

  void send();

 private:
  void answered(unsigned round, bool taken);
  void keep();
  void unanswered();

  std::shared_ptr<Clock> clock_;
  std::ostream& log_;
  Hooks hooks_;
  // Answers arriving after the guard is gone do nothing.
  std::shared_ptr<EscapeGuard*> self_;
  // Presses the page has not answered, and the timer that gives up on them; a new round starts when it
  // has, so that late answers are not taken for new presses.
  unsigned unanswered_ = 0;
  unsigned round_ = 0;
  std::unique_ptr<Clock::Timer> answer_timer_;
  // Presses that found no document of the page, pressed again shortly.
  unsigned kept_ = 0;
  unsigned resends_ = 0;
  std::unique_ptr<Clock::Timer> resend_timer_;
};

}  // namespace vd::shell
