/*
 * Puts the screen to sleep by the first present way whose sleep succeeds, and remembers that way
 * so that the wake goes through the same one. When every way is missing or fails, the state still
 * becomes off, under the name kBlackOnly. Waking a screen left asleep by an earlier run goes by
 * name instead and leaves the remembered state alone.
 */
#include "display/screen_power.hpp"

#include <ostream>
#include <utility>

namespace vd::shell {

ScreenPower::ScreenPower(std::vector<std::unique_ptr<PowerWay>> ways, std::ostream& log)
    : ways_(std::move(ways)), log_(log) {}

void ScreenPower::off() {
  if (state_.off) return;
  // What failed on the way to the one taken, said in the same line.
  std::string failed;
  taken_ = nullptr;
  for (auto& way : ways_) {
    if (!way->present()) continue;
    auto slept = way->sleep();
    if (slept) {
      taken_ = way.get();
      break;
    }
    // Kept until the outcome is known: if the first way fails and the second sleeps, the line
    // names the second and then this failure.
    failed += "; " + std::string(way->name()) + " failed (" + slept.error() + "), the next way was tried";
  }
  state_.off = true;
  state_.way = taken_ ? std::string(taken_->name()) : std::string(kBlackOnly);
  if (taken_)
    log_ << "vellmark: the screen is off by " << state_.way << failed << std::endl;
  else
    log_ << "vellmark: the screen is off: the window is black, the pointer hidden ("
         << (failed.empty() ? "no way to switch the output off here" : "no way here switched the output off") << ")"
         << failed << std::endl;
}

void ScreenPower::on() {
  if (!state_.off) return;
  // Cleared before the wake, so the state is on even when wake() fails, and a second on() returns
  // without trying again.
  PowerWay* way = std::exchange(taken_, nullptr);
  const std::string name = std::exchange(state_.way, {});
  state_.off = false;
  if (!way) {
    log_ << "vellmark: the screen is on" << std::endl;
    return;
  }
  auto woken = way->wake();
  if (woken)
    log_ << "vellmark: the screen is on by " << name << std::endl;
  else
    log_ << "vellmark: the screen is on, but " << name << " could not wake it: " << woken.error() << std::endl;
}

void ScreenPower::wake_left(std::string_view name) {
  for (auto& way : ways_) {
    if (way->name() != name || !way->present()) continue;
    auto woken = way->wake();
    log_ << "vellmark: the screen, left off by " << name << " by the last run, "
         << (woken ? std::string("is on again") : "could not be woken: " + woken.error()) << std::endl;
    return;
  }
}

}  // namespace vd::shell
