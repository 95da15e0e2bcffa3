#include "display/screen_rest.hpp"

#include <utility>

namespace vd::shell {

std::optional<ScreenRest::Tick> ScreenRest::wake() {
  asleep_ = false;
  renewal_.reset();
  return std::exchange(held_, std::nullopt);
}

void ScreenRest::hold(Tick tick, const Json& superseded) {
  // A page keeps ticking through the night: one tick stands for all of them.
  std::optional<Tick> older = std::exchange(held_, std::move(tick));
  if (older && older->answer) older->answer(superseded);
}

void ScreenRest::release(const Json& outcome) {
  std::optional<Tick> held = std::exchange(held_, std::nullopt);
  if (held && held->answer) held->answer(outcome);
}

}  // namespace vd::shell
