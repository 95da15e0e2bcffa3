#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <iosfwd>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "base/json.hpp"
#include "display/content_host.hpp"
#include "display/content_views.hpp"
#include "display/display_platform.hpp"
#include "display/escape_guard.hpp"
#include "display/growth_meter.hpp"
#include "display/growth_watch.hpp"
#include "display/hang_watch.hpp"
#include "display/on_followers.hpp"
#include "display/page_recovery.hpp"
#include "display/page_rotation.hpp"
#include "display/screen_rest.hpp"
#include "display/shown_page_errors.hpp"
#include "sys/clock.hpp"

namespace vd::shell {

// What a display shows, for the operator's tools (systemd's status, a monitoring agent).
struct DisplayStatus {
  bool ready = false;  // the display page has loaded once
  bool on = false;
  std::string address;                                           // the page shown, once asked for
  std::vector<std::string> pages;                                // every page in turn (one, or several)
  std::optional<std::chrono::system_clock::time_point> loaded;   // the last load that came to the screen
  std::string failure;                                           // the last failure told, until a load comes
  unsigned restarts = 0;                                         // web processes of either view brought back
  unsigned renewals = 0;                                         // content views replaced by fresh ones
  std::optional<std::chrono::system_clock::time_point> renewed;  // the last renewal
  unsigned page_errors = 0;     // the page's own script errors since its last load (Display says which)
  std::string last_page_error;  // the last one's text, empty when none
};

// When the content view is replaced by a fresh one in a new web process, so that what a page keeps
// (and WebKit with it) never adds up.
struct RenewalRules {
  // What the content's web process may hold (PSS, KiB) before it is renewed; 0 for no such rule. The
  // machine's share by default (web_memory.hpp, content_memory_budget_mib): a page that keeps more data
  // as it runs (a live dashboard) is not renewed until it would threaten the box.
  std::uint64_t budget_kib = 0;
  // Ticks at least this far apart each load the address in a fresh view: a process start per tick
  // costs little at such periods, and makes memory flat by construction.
  std::chrono::milliseconds fresh_tick_gap{std::chrono::minutes(1)};
  // A view that has run this long is renewed at the next tick whatever its size.
  std::chrono::milliseconds longest_run{std::chrono::hours(24)};
  // How long a view loaded unseen must hold its document's count of elements to be ready.
  std::chrono::milliseconds structure_quiet = kStructureQuiet;
};

// The display's host-side state for one window: whether the display is on, and the order of things
// between its units: the content views (the one shown, a fresh one loading unseen, the one made ready
// at start), the growth watch, the hang watch, the Escape guard, the display page's recovery, and what
// follows the on fact. The page decides when the display goes on and off and when a tick loads anew;
// this unit carries it out and keeps the display alive around dead or stuck web processes. Main thread,
// on a clock that tests can advance.
class Display : private ContentHost {
 public:
  static constexpr std::chrono::milliseconds kEscapeAnswer = EscapeGuard::kAnswer;
  static constexpr std::chrono::milliseconds kEscapeResend = EscapeGuard::kResend;
  static constexpr unsigned kEscapeResendsMost = EscapeGuard::kResendsMost;
  static constexpr std::chrono::milliseconds kBeat = HangWatch::kBeat;
  static constexpr std::chrono::milliseconds kHung = HangWatch::kHung;
  static constexpr std::chrono::milliseconds kPointerRest = OnFollowers::kPointerRest;
  static constexpr std::chrono::milliseconds kLoadTimeout = shell::kLoadTimeout;
  static constexpr std::chrono::milliseconds kDrawSettle = shell::kDrawSettle;
  static constexpr std::chrono::milliseconds kStructureQuiet = FreshView::kStructureQuiet;
  static constexpr std::chrono::milliseconds kReadyPoll = FreshView::kReadyPoll;
  static constexpr std::chrono::milliseconds kReadyMost = FreshView::kReadyMost;
  static bool ready_to_show(const Structure& fresh, std::uint64_t shown_elements) {
    return FreshView::ready_to_show(fresh, shown_elements);
  }
  static constexpr std::chrono::milliseconds kShownAfterCommit = shell::kShownAfterCommit;
  static constexpr std::chrono::milliseconds kMeasureEvery = shell::kMeasureEvery;
  static constexpr std::chrono::milliseconds kMeasureSoon = shell::kMeasureSoon;
  static constexpr std::chrono::milliseconds kRenewLead = shell::kRenewLead;
  // After a renewal that failed, the old view stays at least this long.
  static constexpr std::chrono::milliseconds kRenewRetry{60000};
  // The content view made ready at start, so that its web process starts beside the display page's and
  // not after it, is kept this long after the display page has loaded for a first switch-on.
  static constexpr std::chrono::milliseconds kSpareKept{10000};

  // With `warm_start`, a content view is made ready at start.
  Display(DisplayPlatform& platform, std::shared_ptr<Clock> clock, std::ostream& log, RenewalRules rules = {},
          bool warm_start = true);
  ~Display();
  Display(const Display&) = delete;
  Display& operator=(const Display&) = delete;

  // Before start: the address the settings switch the display on with at start, if they do. It is
  // loaded unseen while the display page starts, and shown once the page asks for it.
  void load_ahead(std::string address) { ahead_address_ = std::move(address); }
  // The window is open: the display page is loaded.
  void start();
  bool on() const override { return on_; }
  // The content view covering the window, or kPageView.
  ViewId covering() const { return covering_; }
  // The current content view, or kPageView when there is none.
  ViewId content_view() const { return views_.current_view(); }
  // The fresh view being made ready to take the current one's place, or kPageView.
  ViewId renewing_view() const { return views_.fresh() ? views_.fresh()->view() : kPageView; }
  // The content view's memory budget in KiB; 0 for none.
  std::uint64_t budget_kib() const { return rules_.budget_kib; }

  const DisplayStatus& status() const { return status_; }
  // Called after every change of the status.
  void on_status(std::function<void(const DisplayStatus&)> listener) { status_listener_ = std::move(listener); }

  // From the operator's tools: exactly as an Escape press that brings the display to `on`.
  void remote_switch(bool on);
  // Loads the address anew now, as a tick does; nothing while off.
  void reload_now();
  // Shows the next page of several now, as a tick does; with one, as reload_now.
  void next_now();
  // The scale pages are drawn at, from the settings.
  void set_zoom(double level) { platform_.zoom(level); }
  // The screen's output went to sleep or woke (ScreenPower): asleep, ticks are held and the screen hold
  // given back; awake, the page is loaded anew at once.
  void screen_asleep(bool asleep);

  // From the display page.
  void page_display(bool on);
  // A fresh load of `url` in the content view at the page's `period` between ticks (0 when it did not
  // tell); `answer` gets what came of it: {"shown": true}, or {"shown": false, "reason": {"kind",
  // "status", "text"}}.
  void page_content(std::string url, std::chrono::milliseconds period, std::function<void(Json)> answer);
  void page_content(std::string url, std::function<void(Json)> answer) {
    page_content(std::move(url), std::chrono::milliseconds(0), std::move(answer));
  }

  // From the platform.
  // The display page's document has loaded.
  void page_loaded();
  // The display page's view committed a document that is not the page's (past the navigation policy by
  // a way it does not know): the page is loaded again, coming back on if the display was.
  void page_strayed();
  void escape_pressed();
  void pointer_moved() { followers_.pointer_moved(); }
  // `why`: "crashed or was killed", "exceeded its memory limit", or empty when ended on purpose.
  void web_process_ended(ViewId view, const std::string& why);
  void web_process_unresponsive(ViewId view);
  // The events of a content view's top-level document, each handed to that view's state.
  void content_address(ViewId view, std::string uri);
  // A load started (ours, or the page's own).
  void content_started(ViewId view);
  // Whether a response may replace what is shown.
  bool content_response(ViewId view, int status);
  void content_committed(ViewId view);
  void content_finished(ViewId view);
  void content_failed(ViewId view, LoadFailure failure);
  // It went where it may not (another scheme) and was stopped.
  void content_strayed(ViewId view);
  // An uncaught script error or unhandled promise rejection of a content view's top-level document, as
  // its web process tells it; and the errors past those it tells one by one, as a count.
  void content_page_error(ViewId view, std::string text);
  void content_page_errors_untold(ViewId view, unsigned count);

 private:
  void switch_on();
  void switch_off();
  void new_address(std::string url);
  // The current view shows `page` of several now.
  void turned(const std::string& page);
  void load_content(std::vector<Answer> answers);

  // Moves `answer` in only when the renewal starts.
  bool start_renewal(const std::string& why, Answer* answer);

  void end_page(const std::string& why, StartMode mode);
  bool listening(ViewId view);
  void hung(ViewId view, const std::string& why);
  void status_changed();

  // ContentHost: what the content views ask of the display.
  ContentHost& host() { return *this; }
  DisplayPlatform& platform() override { return platform_; }
  const std::shared_ptr<Clock>& clock() override { return clock_; }
  std::ostream& log() override { return log_; }
  const std::string& configured() const override { return rotation_.shown_page(); }
  void cover(ViewId view) override;
  void uncover(ViewId view) override;
  void loaded() override;
  std::string tell(const LoadFailure& failure, const std::string& page) override;
  void failure_over() override { told_.clear(); }
  void restarted() override;
  bool renew(const std::string& why) override { return start_renewal(why, nullptr); }
  ViewId shown_view() const override { return views_.current_view(); }
  std::chrono::milliseconds structure_quiet() const override { return rules_.structure_quiet; }
  void ready(ViewId view) override;
  void unready(ViewId view, const std::string& why, const Json& outcome) override;

  // The view whose page errors count: the current one while on.
  ViewId page_errors_view() const;

  DisplayPlatform& platform_;
  std::shared_ptr<Clock> clock_;
  std::ostream& log_;
  // Callbacks handed to the platform hold this, so that one arriving after the unit is gone does nothing.
  std::shared_ptr<Display*> self_;

  RenewalRules rules_;
  bool warm_start_;
  std::string ahead_address_;
  bool on_ = false;
  ViewId covering_ = kPageView;
  std::string configured_;
  std::string told_;  // the last failure of the configured page told on the log
  std::optional<Clock::TimePoint> last_tick_;
  // The state a remote switch has asked for and the page has not yet reported, so that a second
  // request meanwhile does not toggle back.
  std::optional<bool> switching_to_;
  Clock::TimePoint renew_not_before_{};

  PageRecovery page_;
  EscapeGuard escape_;
  HangWatch hang_;
  ContentViews views_;
  OnFollowers followers_;
  GrowthMeter meter_;
  PageRotation rotation_;

  ShownPageErrors page_errors_;

  ScreenRest rest_;
  void renew_while_asleep();

  DisplayStatus status_;
  std::function<void(const DisplayStatus&)> status_listener_;
};

}  // namespace vd::shell
