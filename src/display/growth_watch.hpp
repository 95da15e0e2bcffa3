#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>

namespace vd::shell {

// What a content view's sizes have told so far; begun anew with each view.
struct Growth {
  std::uint64_t last_kib = 0;
  std::chrono::steady_clock::time_point last_measured{};
  std::optional<double> last_window;  // KiB a millisecond between the last two measures
};

// One measure of the view shown, and what stands around it.
struct GrowthMeasure {
  std::uint64_t kib = 0;
  std::chrono::steady_clock::time_point at{};
  std::uint64_t budget_kib = 0;  // 0: no budget, the size decides nothing
  bool may_renew = true;         // no failed renewal holds the next one back
  bool loading = false;          // a load of the view is under way
  bool renewal_waits = false;    // a renewal waits for that load already
};

// What to do of a measure.
struct GrowthDecision {
  enum class Renew { No, Now, OnceLoaded };
  Renew renew = Renew::No;
  std::string why;  // for the log, when renewed
  // Measured again after kMeasureSoon, not after kMeasureEvery.
  bool soon = false;
  Growth growth;  // what the measures have told, this one included
};

// How often the view shown is measured: regularly, and soon while its pace of growth is not known yet,
// would take it to its budget before the next measure, or once it is within a tenth of its budget.
inline constexpr std::chrono::milliseconds kMeasureEvery{10000};
inline constexpr std::chrono::milliseconds kMeasureSoon{2000};
// A view is renewed once its pace would take it past its budget within this long: the time to the next
// measure, and the time the fresh view takes to load and draw while the old one grows on.
inline constexpr std::chrono::milliseconds kRenewLead{5000};

// A page that leaks fast would pass its budget by a whole measure's growth before the next one: its pace
// is learnt soon after its first size, it is measured more often as it nears its budget, and it is
// renewed as soon as it would pass it before the fresh view is ready. A load grows the view for a moment
// and gives most of it back: only growth seen in two windows running is a pace, and a renewal waits for
// a load under way, but not twice.
GrowthDecision judge_growth(const Growth& before, const GrowthMeasure& measure);

}  // namespace vd::shell
