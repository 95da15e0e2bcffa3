#include "display/growth_watch.hpp"

#include <algorithm>

namespace vd::shell {

GrowthDecision judge_growth(const Growth& before, const GrowthMeasure& m) {
  using std::chrono::milliseconds;
  GrowthDecision decision;
  std::optional<double> window;
  if (before.last_kib && m.at > before.last_measured) {
    window = (static_cast<double>(m.kib) - static_cast<double>(before.last_kib)) /
             static_cast<double>(std::chrono::duration_cast<milliseconds>(m.at - before.last_measured).count());
  }
  const bool paced = window && before.last_window;
  const double per_ms = paced ? std::max(0.0, std::min(*window, *before.last_window)) : 0.0;
  decision.growth = {m.kib, m.at, window};
  const std::uint64_t limit = m.budget_kib;
  if (!limit) return decision;
  auto by = [&](milliseconds lead) { return static_cast<double>(m.kib) + per_ms * static_cast<double>(lead.count()); };
  if (by(kRenewLead) > static_cast<double>(limit) && m.may_renew) {
    const std::string mib = std::to_string(limit / 1024) + " MiB";
    decision.why = m.kib > limit ? "it grew past its memory budget of " + mib
                                 : "it would grow past its memory budget of " + mib + " before a fresh view is ready";
    // Not both loads at once: the old view's tick is let finish, unless the load was under way at the
    // last measure too. A load grows the view for a moment, past its limit too, and the fresh view's
    // load would come on top of that.
    decision.renew = m.loading && !m.renewal_waits ? GrowthDecision::Renew::OnceLoaded : GrowthDecision::Renew::Now;
  }
  // Near its limit a view is measured often whatever its pace: a deck grows in bursts that no two
  // windows agree on, and a burst found only at the regular measure is a whole one past the limit.
  const bool near = m.kib * 10 > limit * 9;
  decision.soon = !paced || near || by(kMeasureEvery) > static_cast<double>(limit);
  return decision;
}

}  // namespace vd::shell
