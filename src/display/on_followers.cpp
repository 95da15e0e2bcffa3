/*
 * Turns on, asleep and pointer movement into two platform calls, each made only when its state
 * changes. The screen is held while on and awake; a one-shot timer hides the pointer, and movement
 * or switching off brings it back.
 */
#include "display/on_followers.hpp"

#include <utility>

namespace vd::shell {

OnFollowers::OnFollowers(DisplayPlatform& platform, std::shared_ptr<Clock> clock)
    : platform_(platform), clock_(std::move(clock)) {}

void OnFollowers::switched(bool on) {
  if (on == on_) return;
  on_ = on;
  hold();
  if (on) {
    // Switched on under a resting pointer: it goes after the same rest as after a movement.
    if (!hidden_ && !rest_timer_) rest_timer_ = clock_->after(kPointerRest, [this] { rest(); });
    return;
  }
  rest_timer_.reset();
  if (hidden_) platform_.hide_pointer(false);
  hidden_ = false;
}

void OnFollowers::asleep(bool asleep) {
  asleep_ = asleep;
  hold();
}

void OnFollowers::hold() {
  const bool held = on_ && !asleep_;
  if (held == held_) return;
  held_ = held;
  platform_.hold_screen(held);
}

void OnFollowers::pointer_moved() {
  if (hidden_) {
    hidden_ = false;
    platform_.hide_pointer(false);
  }
  // Dropping the old timer counts the rest from the last movement: moves at 0 s and 2 s hide the
  // pointer at 5 s.
  rest_timer_.reset();
  if (on_) rest_timer_ = clock_->after(kPointerRest, [this] { rest(); });
}

void OnFollowers::rest() {
  rest_timer_.reset();
  if (!on_ || hidden_) return;
  hidden_ = true;
  platform_.hide_pointer(true);
}

}  // namespace vd::shell
