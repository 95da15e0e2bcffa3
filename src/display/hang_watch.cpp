/*
 * Finds web processes that no longer answer. One repeating timer goes through the watched views,
 * pings a listening one that has no ping outstanding, and reports one whose ping has stayed
 * unanswered for kHung. Ping, answer and ended() meet in the shared heart map, where the beat
 * number tells a current answer from a stale one.
 */
#include "display/hang_watch.hpp"

#include <utility>
#include <vector>

namespace vd::shell {

HangWatch::HangWatch(std::shared_ptr<Clock> clock, Hooks hooks) : clock_(std::move(clock)), hooks_(std::move(hooks)) {}

void HangWatch::start() {
  beat_timer_ = clock_->after(kBeat, [this] { beat(); });
}

void HangWatch::watch(ViewId view) { (*hearts_)[view] = Heart{}; }

void HangWatch::forget(ViewId view) { hearts_->erase(view); }

void HangWatch::ended(ViewId view) {
  if (auto heart = hearts_->find(view); heart != hearts_->end()) {
    heart->second.waiting = false;
    ++heart->second.beat;
  }
}

void HangWatch::beat() {
  beat_timer_ = clock_->after(kBeat, [this] { beat(); });
  const auto now = clock_->now();
  // Copied: ending a process may change the hearts.
  std::vector<ViewId> views;
  for (const auto& [view, heart] : *hearts_) views.push_back(view);
  for (ViewId view : views) {
    if (!hooks_.listening(view)) continue;
    auto it = hearts_->find(view);
    // A hook called earlier in this round may have removed the view.
    if (it == hearts_->end()) continue;
    Heart& heart = it->second;
    if (!heart.waiting) {
      ping(view, heart);
      continue;
    }
    const auto silent = now - heart.sent;
    // With beats 2 s apart a lost ping is told about 8 s after it was sent, then again at each
    // beat while the heart still waits.
    if (silent < kHung) continue;
    hooks_.hung(view, "stopped responding for " +
                          std::to_string(std::chrono::duration_cast<std::chrono::seconds>(silent).count()) + " s");
  }
}

void HangWatch::ping(ViewId view, Heart& heart) {
  heart.waiting = true;
  heart.sent = clock_->now();
  const unsigned beat = ++heart.beat;
  hooks_.ping(view, [hearts = std::weak_ptr<Hearts>(hearts_), view, beat] {
    auto alive = hearts.lock();
    if (!alive) return;
    auto it = alive->find(view);
    // An answer is an answer, an error too: a process without a document answers at once.
    if (it != alive->end() && it->second.beat == beat) it->second.waiting = false;
  });
}

}  // namespace vd::shell
