#include "display/escape_guard.hpp"

#include <ostream>
#include <utility>

namespace vd::shell {

EscapeGuard::EscapeGuard(std::shared_ptr<Clock> clock, std::ostream& log, Hooks hooks)
    : clock_(std::move(clock)), log_(log), hooks_(std::move(hooks)), self_(std::make_shared<EscapeGuard*>(this)) {}

EscapeGuard::~EscapeGuard() { *self_ = nullptr; }

void EscapeGuard::send() {
  ++unanswered_;
  const unsigned round = round_;
  hooks_.hand_over([self = self_, round](bool taken) {
    if (*self) (*self)->answered(round, taken);
  });
  if (!answer_timer_) answer_timer_ = clock_->after(kAnswer, [this] { unanswered(); });
}

void EscapeGuard::answered(unsigned round, bool taken) {
  // The page was taken for stuck already, this press with it.
  if (round != round_) return;
  if (unanswered_ > 0 && --unanswered_ == 0) answer_timer_.reset();
  if (taken) {
    resends_ = 0;
  } else {
    // The document was not the page's (a new web process still on its empty one) or went with its
    // process: the press is not the operator's to lose.
    keep();
  }
}

void EscapeGuard::keep() {
  if (++resends_ > kResendsMost) {
    resends_ = 0;
    log_ << "vellmark: an Escape press found no display page to take it" << std::endl;
    return;
  }
  ++kept_;
  if (!resend_timer_) {
    resend_timer_ = clock_->after(kResend, [this] {
      resend_timer_.reset();
      for (unsigned n = std::exchange(kept_, 0); n > 0; --n) hooks_.press();
    });
  }
}

void EscapeGuard::unanswered() {
  answer_timer_.reset();
  if (unanswered_ == 0) return;
  unanswered_ = 0;
  ++round_;
  kept_ = 0;
  hooks_.stuck();
}

}  // namespace vd::shell
