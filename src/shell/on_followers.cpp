#include "shell/on_followers.hpp"

#include <utility>

namespace vd::shell {

OnFollowers::OnFollowers(DisplayPlatform& platform, std::shared_ptr<Clock> clock)
    : platform_(platform), clock_(std::move(clock)) {}

void OnFollowers::switched(bool on) {
  if (on == on_) return;
  on_ = on;
  platform_.hold_screen(on);
  if (on) {
    // Switched on under a resting pointer: it goes after the same rest as after a movement.
    if (!hidden_ && !rest_timer_) rest_timer_ = clock_->after(kPointerRest, [this] { rest(); });
    return;
  }
  rest_timer_.reset();
  if (hidden_) platform_.hide_pointer(false);
  hidden_ = false;
}

void OnFollowers::pointer_moved() {
  if (hidden_) {
    hidden_ = false;
    platform_.hide_pointer(false);
  }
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
