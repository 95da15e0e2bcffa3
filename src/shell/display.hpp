#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <iosfwd>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "base/json.hpp"
#include "shell/backend.hpp"
#include "shell/clock.hpp"
#include "shell/page_errors.hpp"
#include "shell/restart_pause.hpp"
#include "shell/screen_rest.hpp"

namespace vd::shell {

// What a display shows, for the operator's tools (systemd's status, a monitoring agent).
struct DisplayStatus {
  bool ready = false;  // the display page has loaded once
  bool on = false;
  std::string address;                                           // the configured address, once asked for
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
};

// A view of one window: the display page's, or one of the content views that show the configured page.
using ViewId = std::uint32_t;
inline constexpr ViewId kPageView = 0;

// How a content view loads the configured address anew.
enum class LoadWay {
  Reload,        // it shows that address: reloaded as a browser reloads, subresources revalidated
  ResetAddress,  // it shows another address of the same origin: its address is set back, then reloaded
  Fresh,         // anything else: the address loaded, its document asked of the server
};

// Why a load of the configured page did not come to the screen.
struct LoadFailure {
  // Cancelled: another navigation took the load's place (the page's own, say); nothing to tell.
  enum class Kind { Refused, Dns, Tls, Http, Timeout, Network, Failed, Cancelled };
  Kind kind = Kind::Failed;
  int status = 0;    // the HTTP status, for Http
  std::string text;  // the platform's words, for the log
};

// What a content view's top-level document looks like now, for telling when a page loaded unseen is
// ready to be seen.
struct Structure {
  bool known = false;                         // its web process could tell
  std::uint64_t elements = 0;                 // the elements its document holds
  std::chrono::milliseconds since_change{0};  // since an element was last added to it or removed
};

// The primitives the display needs of one window's platform. Main thread; none of them calls back
// into the Display before it returns.
class DisplayPlatform {
 public:
  // Loads the display page afresh in its view, coming up as `mode` says.
  virtual void load_page(StartMode mode) = 0;
  // Hands one Escape press to the display page. `answered(taken)` runs once its web process has run the
  // handing-over: taken is false when no document of the page was there to take it. Never runs while
  // that process is stuck.
  virtual void escape_to_page(std::function<void(bool taken)> answered) = 0;
  // A new content view in a web process that is not the display page's, laid over the display page but
  // not yet covering it: it loads and draws unseen.
  virtual ViewId create_content_view() = 0;
  virtual void destroy_content_view(ViewId view) = 0;
  // Starts a new content view's web process ahead of its first load, on an empty document that is told
  // of nowhere.
  virtual void warm(ViewId view) = 0;
  // The view seen in the window: a content view covers it and takes the focus, and the display page's
  // view is then not drawn at all; kPageView shows the display page.
  virtual void cover(ViewId view) = 0;
  virtual void load(ViewId view, const std::string& uri, LoadWay way) = 0;
  virtual void stop_loading(ViewId view) = 0;
  // Runs a harmless script in the view's web process; `answered` runs once the process answered.
  virtual void ping(ViewId view, std::function<void()> answered) = 0;
  // The memory a content view's web process holds, in KiB (0 when it cannot be told), once it answered.
  virtual void measure(ViewId view, std::function<void(std::uint64_t kib)> measured) = 0;
  // How the view's document is built now, once its web process answered.
  virtual void structure(ViewId view, std::function<void(Structure)> told) = 0;
  // The scale every content view's page is drawn at, those made later too.
  virtual void zoom(double level) = 0;
  // Ends the view's web process; web_process_ended follows.
  virtual void end_web_process(ViewId view) = 0;
  virtual void hide_pointer(bool hidden) = 0;
  // Keeps the screen from blanking while held.
  virtual void hold_screen(bool held) = 0;

 protected:
  ~DisplayPlatform() = default;
};

// The display's host-side state for one window, in one place: whether the display is on, the content
// view and its loads, their failures, the restart pauses, the Escape and heartbeat deadlines, the
// pointer's rest and the screen-saver hold. The page decides when the display goes on and off and when
// a tick loads anew; this unit carries it out and keeps the display alive around dead or stuck web
// processes. Main thread, on a clock that tests can advance.
class Display {
 public:
  // A page that has not answered Escape in this time is taken to be stuck.
  static constexpr std::chrono::milliseconds kEscapeAnswer{1000};
  // A press that found no page yet (its web process had just started) is sent again this often, for
  // at most 30 s: the page is up well before that even on a loaded box.
  static constexpr std::chrono::milliseconds kEscapeResend{100};
  static constexpr unsigned kEscapeResendsMost = 300;
  // A web process busy with an endless loop never answers a script; WebKit notices an unresponsive
  // process only around input, and a display box gets none.
  static constexpr std::chrono::milliseconds kBeat{2000};
  static constexpr std::chrono::milliseconds kHung{8000};
  // How long the pointer rests over the content screen before it goes.
  static constexpr std::chrono::milliseconds kPointerRest{3000};
  // A content load that has not committed by then has failed: the server took too long.
  static constexpr std::chrono::milliseconds kLoadTimeout{30000};
  // After its first load has finished, a content view gets this long to draw before it covers the
  // display page, so that nothing but the page is ever seen.
  static constexpr std::chrono::milliseconds kDrawSettle{250};
  // A view loaded unseen to take the shown one's place (a renewal, a tick in a fresh view) covers it only
  // once its page is ready: loaded, and its document's elements settled for kStructureQuiet and nearly
  // as many as the shown page's (a single-page application's first drawing is its splash, which holds
  // few), looked at every kReadyPoll; it is shown as it is kReadyMost after its load at the latest.
  static constexpr std::chrono::milliseconds kStructureQuiet{1000};
  static constexpr std::chrono::milliseconds kReadyPoll{250};
  static constexpr std::chrono::milliseconds kReadyMost{10000};
  // Whether a page loaded unseen whose document is `fresh` is ready, against the shown page's elements
  // (0 when unknown).
  static bool ready_to_show(const Structure& fresh, std::uint64_t shown_elements);
  // A committed load that never finishes (a page that keeps loading) counts as shown after this.
  static constexpr std::chrono::milliseconds kShownAfterCommit{5000};
  // How often the content view's size is looked at while it is shown; and how often while its pace of
  // growth is not known yet, would take it to its budget before the next measure, or once it is within a
  // tenth of its budget.
  static constexpr std::chrono::milliseconds kMeasureEvery{10000};
  static constexpr std::chrono::milliseconds kMeasureSoon{2000};
  // A view is renewed once its pace would take it past its budget within this long: the time to the next
  // measure, and the time the fresh view takes to load and draw while the old one grows on.
  static constexpr std::chrono::milliseconds kRenewLead{5000};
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
  bool on() const { return on_; }
  // The content view covering the window, or kPageView.
  ViewId covering() const { return covering_; }
  // The current content view, or kPageView when there is none.
  ViewId content_view() const { return content_.view; }
  // The fresh view being made ready to take the current one's place, or kPageView.
  ViewId renewing_view() const { return renewal_ ? renewal_->view : kPageView; }
  // The content view's memory budget in KiB; 0 for none.
  std::uint64_t budget_kib() const { return rules_.budget_kib; }

  const DisplayStatus& status() const { return status_; }
  // Called after every change of the status.
  void on_status(std::function<void(const DisplayStatus&)> listener) { status_listener_ = std::move(listener); }

  // From the operator's tools: exactly as an Escape press that brings the display to `on`.
  void remote_switch(bool on);
  // Loads the address anew now, as a tick does; nothing while off.
  void reload_now();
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
  void pointer_moved();
  // `why`: "crashed or was killed", "exceeded its memory limit", or empty when ended on purpose.
  void web_process_ended(ViewId view, const std::string& why);
  void web_process_unresponsive(ViewId view);
  void content_address(ViewId view, std::string uri);
  // A load of the content view's top-level document started (ours, or the page's own).
  void content_started(ViewId view);
  // Whether a response of the content view's top-level document may replace what is shown.
  bool content_response(ViewId view, int status);
  void content_committed(ViewId view);
  void content_finished(ViewId view);
  void content_failed(ViewId view, LoadFailure failure);
  // The content view's top-level document went where it may not (another scheme) and was stopped.
  void content_strayed(ViewId view);
  // An uncaught script error or unhandled promise rejection of a content view's top-level document, as
  // its web process tells it; and the errors past those it tells one by one, as a count.
  void content_page_error(ViewId view, std::string text);
  void content_page_errors_untold(ViewId view, unsigned count);

 private:
  using Timer = std::unique_ptr<Clock::Timer>;
  using Answer = std::function<void(Json)>;

  // The heartbeat of one view's web process.
  struct Heart {
    bool waiting = false;
    Clock::TimePoint sent{};
    unsigned beat = 0;  // numbers the pings, so that a late answer of an ended process is not counted
  };
  struct Load {
    std::vector<Answer> answers;
    LoadWay way = LoadWay::Fresh;
    bool committed = false;
    int refused_status = 0;  // a 5xx kept from the screen
    Timer deadline;
  };
  struct Content {
    ViewId view = kPageView;
    std::string uri;     // its current address
    bool shown = false;  // something of it has been drawn since it was made
    // Its document came from a load of ours, not from a navigation of the page's own (a form it sent
    // by POST, say, which a reload would send again).
    bool ours = false;
    bool navigating = false;  // a navigation of the page's own is under way
    std::optional<Load> load;
    std::vector<Answer> waiting;  // requests that came while its process was down
    Timer restart;                // set while its process is down, until its reload
    Timer reveal;
    RestartPause pause;
    std::string ending;  // why we end its process ourselves
    std::string told;    // the last failure told on the log
    Clock::TimePoint born{};
    // What its measures have told; begun anew with each view.
    struct Growth {
      std::uint64_t last_kib = 0;
      Clock::TimePoint last_measured{};
      std::optional<double> last_window;  // KiB a millisecond between the last two measures
      // A renewal asked for while a load of its own was under way, started once that load ends.
      std::string renew_after_load;
    } growth;
  };
  // A fresh content view loading the address unseen, to take the current one's place once drawn.
  struct Renewal {
    ViewId view = kPageView;
    std::string uri;
    std::string why;
    std::uint64_t old_kib = 0;
    Load load;
    Timer reveal;
    std::string ending;
    // Its reload after its first load, which revalidates what that took from the cache.
    bool revalidating = false;
    // Once loaded, until its page is ready: the shown page's elements, and the next look.
    bool readying = false;
    std::uint64_t shown_elements = 0;
    Timer ready_by;
    Timer poll;
  };

  void switch_on();
  void switch_off();
  // The view made ready at start, or a new one.
  ViewId take_content_view();
  void drop_spare();
  void start_load();
  void content_timed_out();
  void finish_load(const Json& outcome);
  void load_shown();
  void reveal_now();
  void content_gone(const std::string& why);
  void answer_all(std::vector<Answer>& answers, const Json& outcome);
  void tell_failure(const LoadFailure& failure);

  void measure();
  // Moves `answer` in only when the renewal starts.
  bool start_renewal(const std::string& why, Answer* answer);
  void renewal_loaded();
  void renewal_shown();
  void poll_ready();
  void renewal_swap();
  void renewal_failed(const std::string& why, const Json& outcome);
  void drop_renewal(const Json& outcome);
  void promote_renewal();

  void page_gone(const std::string& why);
  void end_page(const std::string& why, StartMode mode);
  void end_content(const std::string& why);
  void send_escape();
  void escape_answered(unsigned round, bool taken);
  void keep_escape();
  void escape_unanswered();

  void beat();
  void ping(ViewId view);

  void pointer_rest();
  void stop_pointer_timer();
  void status_changed();

  // Whether an error of `view` counts, the count started anew when the view shown has changed.
  bool counts_page_errors(ViewId view);
  // The count is of `view`'s document from now on, begun anew when it was another's.
  void page_errors_for(ViewId view);
  // A new document of `view`.
  void page_document(ViewId view);
  void show_page_errors();

  DisplayPlatform& platform_;
  std::shared_ptr<Clock> clock_;
  std::ostream& log_;
  // Callbacks handed to the platform hold this, so that one arriving after the unit is gone does nothing.
  std::shared_ptr<Display*> self_;

  RenewalRules rules_;
  bool warm_start_;
  ViewId spare_ = kPageView;
  Timer spare_timer_;
  // The load of the settings' address in the spare view, made before the display page asks for it.
  struct Ahead {
    std::string uri;      // as asked
    std::string address;  // where it went
    bool committed = false;
    bool finished = false;
    bool failed = false;
  };
  std::string ahead_address_;
  std::optional<Ahead> ahead_;
  // Whether an event of `view` was the load made ahead's, and so taken care of.
  bool ahead_event(ViewId view);
  bool on_ = false;
  ViewId covering_ = kPageView;
  std::string configured_;
  Content content_;
  std::optional<Renewal> renewal_;
  Timer measure_timer_;
  std::optional<Clock::TimePoint> last_tick_;
  // The state a remote switch has asked for and the page has not yet reported, so that a second
  // request meanwhile does not toggle back.
  std::optional<bool> switching_to_;
  Clock::TimePoint renew_not_before_{};

  // The display page's web process.
  RestartPause page_pause_;
  Timer page_reload_;  // set while no web process runs the page, until its reload
  StartMode reload_mode_ = StartMode::Normal;
  std::optional<StartMode> next_mode_;  // the start mode after an end we caused
  std::string page_ending_;

  // Escape presses the page has not answered, and the timer that gives up on them; a new round starts
  // when it has, so that late answers are not taken for new presses.
  unsigned escapes_unanswered_ = 0;
  unsigned escape_round_ = 0;
  Timer escape_timer_;
  // Presses that found no document of the page, sent again shortly.
  unsigned escapes_kept_ = 0;
  unsigned escape_resends_ = 0;
  Timer resend_timer_;

  std::map<ViewId, Heart> hearts_;
  Timer beat_timer_;

  bool pointer_hidden_ = false;
  Timer pointer_timer_;

  // The page's own script errors, of the document of one view: the current content view's, once it
  // is. Errors of a view loading unseen (a renewal's fresh view, the view loaded ahead at start) are
  // not counted: it is not the page on screen yet, and once it takes over, the reload that follows a
  // fresh load brings their like again should the page throw at every load.
  PageErrors page_errors_;
  ViewId page_errors_of_ = kPageView;

  ScreenRest rest_;
  void renew_while_asleep();

  DisplayStatus status_;
  std::function<void(const DisplayStatus&)> status_listener_;
};

}  // namespace vd::shell
