#pragma once

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "base/json.hpp"
#include "sys/clock.hpp"

namespace vd::shell {

// What a display keeps while the screen's output sleeps (ScreenPower): the page's ticks are held instead
// of loaded, so that nothing is asked of the network, and the newest is done at the wake; and the renewal
// that falls due meanwhile, done unseen. Main thread.
class ScreenRest {
 public:
  using Answer = std::function<void(Json)>;
  struct Tick {
    std::string url;
    std::chrono::milliseconds period{0};
    Answer answer;
  };

  bool asleep() const { return asleep_; }
  void sleep() { asleep_ = true; }
  // Awake again: the tick to load now, if one came meanwhile.
  std::optional<Tick> wake();
  // While asleep: the page's tick, kept; the one it replaces hears `superseded`.
  void hold(Tick tick, const Json& superseded);
  // The held tick hears `outcome` (the display went off) and goes.
  void release(const Json& outcome);
  // The renewal due while asleep, cancelled at the wake.
  void renew_at(std::unique_ptr<Clock::Timer> timer) { renewal_ = std::move(timer); }

 private:
  bool asleep_ = false;
  std::optional<Tick> held_;
  std::unique_ptr<Clock::Timer> renewal_;
};

}  // namespace vd::shell
