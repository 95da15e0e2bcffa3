#pragma once

#include <chrono>
#include <functional>
#include <map>
#include <memory>
#include <string>

#include "display/display_platform.hpp"
#include "sys/clock.hpp"

namespace vd::shell {

// The heartbeat of the web processes of any views: each watched view's process is asked a harmless
// script every beat, and one that has not answered for kHung is told as hung. A web process busy with an
// endless loop never answers a script; WebKit notices an unresponsive process only around input, and a
// display box gets none.
class HangWatch {
 public:
  static constexpr std::chrono::milliseconds kBeat{2000};
  static constexpr std::chrono::milliseconds kHung{8000};

  struct Hooks {
    // Runs a harmless script in the view's web process; the callback runs once it answered.
    std::function<void(ViewId, std::function<void()>)> ping;
    // Whether the view's process is to be watched now: not while it is down or being ended.
    std::function<bool(ViewId)> listening;
    // The view's process has not answered for `why`.
    std::function<void(ViewId, const std::string& why)> hung;
  };

  HangWatch(std::shared_ptr<Clock> clock, Hooks hooks);

  // The beats start.
  void start();
  // A view whose process is watched from now on, afresh.
  void watch(ViewId view);
  void forget(ViewId view);
  // Its process ended: an answer still on its way is not counted.
  void ended(ViewId view);

 private:
  struct Heart {
    bool waiting = false;
    Clock::TimePoint sent{};
    unsigned beat = 0;  // numbers the pings, so that a late answer of an ended process is not counted
  };
  using Hearts = std::map<ViewId, Heart>;

  void beat();
  void ping(ViewId view, Heart& heart);

  std::shared_ptr<Clock> clock_;
  Hooks hooks_;
  // Shared with the answers on their way, which find it gone once the watch is.
  std::shared_ptr<Hearts> hearts_ = std::make_shared<Hearts>();
  std::unique_ptr<Clock::Timer> beat_timer_;
};

}  // namespace vd::shell
