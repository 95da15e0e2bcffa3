#pragma once

#include <functional>
#include <memory>
#include <string>

#include "base/json.hpp"

namespace vd::shell {

// What a command answers: a JSON success value or an error value (a text, for every error of this host).
struct Outcome {
  bool ok = true;
  Json value;

  static Outcome success(Json value) { return {true, std::move(value)}; }
  static Outcome error(std::string message) { return {false, Json(std::move(message))}; }
};

// The one answer to a page call. Copies share one state; whichever copy settles first wins, later
// attempts are ignored. Safe to settle from any thread: the sink decides where the answer is delivered.
// A call whose every copy is dropped unanswered is rejected, so no page promise is left pending.
class Reply {
 public:
  using Sink = std::function<void(Outcome)>;

  explicit Reply(Sink sink);

  void resolve(Json value) const { settle(Outcome::success(std::move(value))); }
  void reject(std::string message) const { settle(Outcome::error(std::move(message))); }
  void settle(Outcome outcome) const;
  bool settled() const;

 private:
  struct State;
  std::shared_ptr<State> state_;
};

}  // namespace vd::shell
