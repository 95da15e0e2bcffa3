#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "display/content_views.hpp"
#include "display/display_platform.hpp"
#include "display/growth_watch.hpp"
#include "sys/clock.hpp"

namespace vd::shell {

// Measures the view shown while the display is on, as often as the growth watch says, and asks for a
// renewal when it would pass its budget (judge_growth).
class GrowthMeter {
 public:
  struct Hooks {
    // Whether no failed renewal holds the next one back now.
    std::function<bool()> may_renew;
    // Starts a renewal for `why`; false when none could start.
    std::function<bool(const std::string& why)> renew;
  };

  GrowthMeter(DisplayPlatform& platform, std::shared_ptr<Clock> clock, ContentViews& views, std::uint64_t budget_kib,
              Hooks hooks);
  ~GrowthMeter();
  GrowthMeter(const GrowthMeter&) = delete;
  GrowthMeter& operator=(const GrowthMeter&) = delete;

  void start();
  void stop();

 private:
  void measure();
  void measured(ViewId view, std::uint64_t kib);

  DisplayPlatform& platform_;
  std::shared_ptr<Clock> clock_;
  ContentViews& views_;
  const std::uint64_t budget_kib_;
  Hooks hooks_;
  std::unique_ptr<Clock::Timer> timer_;
  // Answers that come after the meter is gone do nothing.
  std::shared_ptr<GrowthMeter*> self_;
};

}  // namespace vd::shell
