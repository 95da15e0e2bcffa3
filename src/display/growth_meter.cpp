#include "display/growth_meter.hpp"

#include <utility>

namespace vd::shell {

GrowthMeter::GrowthMeter(DisplayPlatform& platform, std::shared_ptr<Clock> clock, ContentViews& views,
                         std::uint64_t budget_kib, Hooks hooks)
    : platform_(platform),
      clock_(std::move(clock)),
      views_(views),
      budget_kib_(budget_kib),
      hooks_(std::move(hooks)),
      self_(std::make_shared<GrowthMeter*>(this)) {}

GrowthMeter::~GrowthMeter() { *self_ = nullptr; }

void GrowthMeter::start() {
  timer_ = clock_->after(kMeasureEvery, [this] { measure(); });
}

void GrowthMeter::stop() { timer_.reset(); }

void GrowthMeter::measure() {
  timer_ = clock_->after(kMeasureEvery, [this] { measure(); });
  // Measured while a load is under way too: at short periods one nearly always is, and the view would
  // grow far past its limit between the measures that happen to fall between loads.
  const CurrentView* current = views_.current();
  if (!current || !current->shown() || current->down() || views_.fresh()) return;
  const ViewId view = current->view();
  platform_.measure(view, [self = self_, view](std::uint64_t kib) {
    if (*self) (*self)->measured(view, kib);
  });
}

void GrowthMeter::measured(ViewId view, std::uint64_t kib) {
  CurrentView* current = views_.current_of(view);
  if (!kib || !current || !current->shown() || !timer_) return;
  const GrowthDecision decision = judge_growth(current->growth(), {kib, clock_->now(), budget_kib_, hooks_.may_renew(),
                                                                   current->loading(), current->renewal_waits()});
  current->grown(decision.growth);
  if (decision.renew == GrowthDecision::Renew::OnceLoaded)
    current->renew_after_load(decision.why);
  else if (decision.renew == GrowthDecision::Renew::Now && hooks_.renew(decision.why))
    return;
  if (decision.soon) timer_ = clock_->after(kMeasureSoon, [this] { measure(); });
}

}  // namespace vd::shell
