/*
 * Each delayed call becomes a GLib timeout source on the default main context, which owns the
 * callable; the returned handle keeps its own reference to cancel it by.
 */
#include <glib.h>

#include <algorithm>
#include <cstdint>
#include <limits>

#include "sys/clock.hpp"

namespace vd::shell {

namespace {

using Work = std::function<void()>;

class SourceTimer : public Clock::Timer {
 public:
  explicit SourceTimer(GSource* source) : source_(source) {}
  ~SourceTimer() override {
    // A no-op when the work has run already.
    g_source_destroy(source_);
    // Drops the reference from creation; the context held its own while the source was attached.
    g_source_unref(source_);
  }

 private:
  GSource* source_;
};

class MainLoopClock : public Clock {
 public:
  TimePoint now() const override { return std::chrono::steady_clock::now(); }

  std::unique_ptr<Timer> after(std::chrono::milliseconds delay, Work work) override {
    // A negative delay runs as soon as the loop turns; -5 cast to guint would wait about 49 days.
    auto ms = delay.count() < 0 ? 0 : delay.count();
    // Beyond the millisecond counter's range the same wait is counted in seconds.
    GSource* source = ms <= std::numeric_limits<guint>::max()
                          ? g_timeout_source_new(static_cast<guint>(ms))
                          : g_timeout_source_new_seconds(static_cast<guint>(
                                std::min<std::int64_t>(ms / 1000, std::numeric_limits<guint>::max())));
    // The last function frees the callable when the source goes, fired or cancelled.
    g_source_set_callback(
        source,
        [](gpointer data) -> gboolean {
          (*static_cast<Work*>(data))();
          return G_SOURCE_REMOVE;
        },
        new Work(std::move(work)), [](gpointer data) { delete static_cast<Work*>(data); });
    g_source_attach(source, nullptr);
    return std::make_unique<SourceTimer>(source);
  }
};

}  // namespace

std::shared_ptr<Clock> main_loop_clock() { return std::make_shared<MainLoopClock>(); }

}  // namespace vd::shell
