/*
 * Delivers one answer per call through the sink, or an error when the last copy goes unanswered.
 */
#include "bridge/reply.hpp"

#include <atomic>

namespace vd::shell {

struct Reply::State {
  explicit State(Sink s) : sink(std::move(s)) {}
  ~State() {
    if (!done.exchange(true) && sink) sink(Outcome::error("the command was dropped without an answer"));
  }
  Sink sink;
  std::atomic<bool> done{false};
};

Reply::Reply(Sink sink) : state_(std::make_shared<State>(std::move(sink))) {}

void Reply::settle(Outcome outcome) const {
  // exchange lets exactly one thread see false, so the sink runs at most once.
  if (state_->done.exchange(true)) return;
  if (state_->sink) state_->sink(std::move(outcome));
}

bool Reply::settled() const { return state_->done.load(); }

}  // namespace vd::shell
