/*
 * Replaces real time in tests: `after` stores work under an id with its due time, and `advance`
 * runs what falls due, in order, on the calling thread. Clock and timer handles share one
 * mutex-guarded State. Dropping a handle cancels its work, so callers must keep it for as long as
 * the work should run.
 */
#pragma once

#include <chrono>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <utility>

#include "sys/clock.hpp"

namespace vd::test {

// A clock that moves only when the test says so; due work runs on the thread that advances it.
class FakeClock : public shell::Clock {
 public:
  TimePoint now() const override {
    std::lock_guard lock(state_->mutex);
    return TimePoint(state_->now);
  }
  // Starts at a fixed time of day and moves with the clock.
  std::chrono::system_clock::time_point wall() const override {
    std::lock_guard lock(state_->mutex);
    return std::chrono::system_clock::time_point(std::chrono::seconds(1800000000)) + state_->now;
  }

  std::unique_ptr<Timer> after(std::chrono::milliseconds delay, std::function<void()> work) override {
    std::lock_guard lock(state_->mutex);
    auto id = state_->next++;
    state_->waiting.emplace(id, Waiting{state_->now + delay, std::move(work)});
    return std::make_unique<Handle>(state_, id);
  }

  // When the earliest waiting work falls due; nullopt when nothing waits.
  std::optional<TimePoint> next_due() const {
    std::lock_guard lock(state_->mutex);
    std::optional<TimePoint> due;
    for (const auto& [id, waiting] : state_->waiting) {
      if (!due || TimePoint(waiting.due) < *due) due = TimePoint(waiting.due);
    }
    return due;
  }

  // Steps from one due time to the next instead of jumping to the end, so work sees its own due
  // time in now() and can schedule more within the same step. Work at 3 ms that re-arms itself for
  // 3 ms runs at 3, 6 and 9 during advance(10ms), and the clock ends at 10.
  void advance(std::chrono::milliseconds step) {
    std::unique_lock lock(state_->mutex);
    auto until = state_->now + step;
    for (;;) {
      auto next = state_->waiting.end();
      for (auto it = state_->waiting.begin(); it != state_->waiting.end(); ++it) {
        // The strict comparison keeps the first of several equal due times; the map is ordered by
        // id, so these run in the order they were scheduled.
        if (it->second.due <= until && (next == state_->waiting.end() || it->second.due < next->second.due)) next = it;
      }
      if (next == state_->waiting.end()) break;
      state_->now = next->second.due;
      // The work is taken out and its entry erased before unlocking. The mutex is not recursive,
      // and the work may itself call now(), after() or drop a timer.
      auto work = std::move(next->second.work);
      state_->waiting.erase(next);
      lock.unlock();
      work();
      lock.lock();
    }
    state_->now = until;
  }

 private:
  struct Waiting {
    std::chrono::milliseconds due;
    std::function<void()> work;
  };
  struct State {
    std::mutex mutex;
    std::chrono::milliseconds now{0};
    std::uint64_t next = 0;
    std::map<std::uint64_t, Waiting> waiting;
  };
  class Handle : public Timer {
   public:
    Handle(std::weak_ptr<State> state, std::uint64_t id) : state_(std::move(state)), id_(id) {}
    // The weak pointer lets a handle outlive the clock. If the work has already run, its id is
    // gone and the erase does nothing.
    ~Handle() override {
      if (auto state = state_.lock()) {
        std::lock_guard lock(state->mutex);
        state->waiting.erase(id_);
      }
    }

   private:
    std::weak_ptr<State> state_;
    std::uint64_t id_;
  };

  std::shared_ptr<State> state_ = std::make_shared<State>();
};

}  // namespace vd::test
