#pragma once

#include <chrono>
#include <memory>

#include "display/display_platform.hpp"
#include "sys/clock.hpp"

namespace vd::shell {

// What follows the one "on" fact besides the pages: while on, the screen is held from blanking and the
// pointer goes after a rest; while off, neither.
class OnFollowers {
 public:
  // How long the pointer rests over the content screen before it goes.
  static constexpr std::chrono::milliseconds kPointerRest{3000};

  OnFollowers(DisplayPlatform& platform, std::shared_ptr<Clock> clock);

  void switched(bool on);
  // The screen's output sleeps: the screen is not held meanwhile, whether on or not.
  void asleep(bool asleep);
  void pointer_moved();

 private:
  void rest();

  DisplayPlatform& platform_;
  std::shared_ptr<Clock> clock_;
  void hold();

  bool on_ = false;
  bool asleep_ = false;
  bool held_ = false;
  bool hidden_ = false;
  std::unique_ptr<Clock::Timer> rest_timer_;
};

}  // namespace vd::shell
