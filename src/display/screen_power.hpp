#pragma once

#include <iosfwd>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "base/result.hpp"

namespace vd::shell {

// One way of putting the screen's output itself to sleep (HDMI-CEC, the compositor's output power, the X
// server's DPMS). The platform offers those it knows; the choice among them is ScreenPower's.
class PowerWay {
 public:
  virtual ~PowerWay() = default;
  // How the log and the status name it: "HDMI-CEC", "DPMS", ...
  virtual std::string_view name() const = 0;
  // Whether this box has it at all: missing ones are passed over without a word.
  virtual bool present() = 0;
  virtual Status sleep() = 0;
  virtual Status wake() = 0;
};

// What the screen is, for the operator's tools.
struct ScreenState {
  bool off = false;
  // The way that put it to sleep; kBlackOnly when none did.
  std::string way;
};

// The screen's own power: the ways in the order they are tried, the first that is there and works taking
// the screen to sleep, and the same way waking it. Whatever the way, the window goes black while off
// (the platform's part, not this unit's), so that a screen woken by anything else shows nothing of the
// page; where no way works, that is all there is. Main thread.
class ScreenPower {
 public:
  static constexpr std::string_view kBlackOnly = "black window";

  ScreenPower(std::vector<std::unique_ptr<PowerWay>> ways, std::ostream& log);

  // Each says what happened in one line on the log; nothing when the screen already is so.
  void off();
  void on();
  // A screen that a run which ended without waking it left asleep by `way`: woken, where this box has it.
  void wake_left(std::string_view way);
  const ScreenState& state() const { return state_; }

 private:
  std::vector<std::unique_ptr<PowerWay>> ways_;
  std::ostream& log_;
  PowerWay* taken_ = nullptr;
  ScreenState state_;
};

}  // namespace vd::shell
