#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/json.hpp"
#include "display/content_views.hpp"
#include "display/load_outcome.hpp"
#include "display/page_turn.hpp"
#include "sys/clock.hpp"

namespace vd::shell {

// Several pages shown in turn, one a tick: the next page loads unseen in a fresh view of its own shortly
// before its turn (PageTurn::lead), and at the tick covers the shown one in one step once it is ready,
// so that nothing is seen between pages but pages. A next page that fails leaves the shown one, and the
// turn goes on at the next tick. With one page nothing here acts: its ticks are the display's own.
class PageRotation {
 public:
  struct Hooks {
    // The page the current view shows has become `page` (for the status and the log).
    std::function<void(const std::string& page)> shown;
    // The page whose turn it is loads in the current view for `answers`, as one address's ticks do.
    std::function<void(std::vector<Answer> answers)> load_current;
    // Whether a fresh view may load the next page now (on, awake, the current view shown and up).
    std::function<bool()> may_load_next;
  };

  PageRotation(ContentViews& views, std::shared_ptr<Clock> clock, Hooks hooks);

  // The address setting's text; a changed list starts again at its first page, which is then the one
  // the current view shows. Returns whether it changed.
  bool set(std::string_view url);
  bool several() const { return turn_.several(); }
  const std::vector<std::string>& pages() const { return turn_.pages(); }
  // The page the current view shows, or is to show.
  const std::string& shown_page() const { return shown_; }

  // A tick of the display page at `period`: the next page is shown, once ready.
  void tick(Answer answer, std::chrono::milliseconds period);
  // The next page now, outside the page's ticks (the `next` action).
  void next_now();
  // The display went off or the list changed: the next page's view goes, and the turn resumes at the
  // page shown.
  void stop(const Json& outcome);

  // Whether the fresh view is the next page's, and so its events this unit's.
  bool loading_next() const { return next_ != Next::None; }
  // The fresh view is ready, or did not load (its answers get `outcome`).
  void next_ready();
  void next_failed(const Json& outcome);
  // The current view's web process went: the next page waits for the next tick.
  void current_gone();

 private:
  enum class Next { None, Loading, Ready };

  void load_next();
  // The next page's view goes, its answers superseded.
  void stop_next_only();
  void show_next();
  void skip();
  void plan(std::chrono::milliseconds period);

  ContentViews& views_;
  std::shared_ptr<Clock> clock_;
  Hooks hooks_;
  PageTurn turn_;
  std::string shown_;
  // A tick has shown a page of this list since it was set or the display went on.
  bool begun_ = false;
  Next next_ = Next::None;
  // The tick has come and waits for the next page to be ready.
  bool tick_waiting_ = false;
  // The next page failed before its tick: what the tick is answered, as it skips it.
  std::optional<Json> failed_;
  std::unique_ptr<Clock::Timer> ahead_;
};

}  // namespace vd::shell
