#include "shell/display.hpp"

#include <glib.h>

#include <algorithm>
#include <ostream>
#include <utility>

#include "config/url.hpp"

namespace vd::shell {

namespace {

using std::chrono::duration_cast;
using std::chrono::milliseconds;
using std::chrono::seconds;

std::string seconds_text(milliseconds pause) {
  // 1 s, 2 s, ... 0.5 s: as short as the value allows.
  std::string text = std::to_string(pause.count() / 1000.0);
  text.erase(text.find_last_not_of('0') + 1);
  if (text.back() == '.') text.pop_back();
  return text;
}

const char* kind_name(LoadFailure::Kind kind) {
  switch (kind) {
    case LoadFailure::Kind::Refused:
      return "refused";
    case LoadFailure::Kind::Dns:
      return "dns";
    case LoadFailure::Kind::Tls:
      return "tls";
    case LoadFailure::Kind::Http:
      return "http";
    case LoadFailure::Kind::Timeout:
      return "timeout";
    case LoadFailure::Kind::Network:
      return "network";
    case LoadFailure::Kind::Cancelled:
      return "superseded";
    case LoadFailure::Kind::Failed:
      break;
  }
  return "failed";
}

Json shown() { return {{"shown", true}}; }

Json not_shown(const std::string& kind, int status = 0, const std::string& text = {}) {
  return {{"shown", false}, {"reason", {{"kind", kind}, {"status", status}, {"text", text}}}};
}

Json not_shown(const LoadFailure& failure) { return not_shown(kind_name(failure.kind), failure.status, failure.text); }

}  // namespace

Display::Display(DisplayPlatform& platform, std::shared_ptr<Clock> clock, std::ostream& log, RenewalRules rules,
                 bool warm_start)
    : platform_(platform),
      clock_(std::move(clock)),
      log_(log),
      self_(std::make_shared<Display*>(this)),
      rules_(rules),
      warm_start_(warm_start) {}

Display::~Display() { *self_ = nullptr; }

void Display::start() {
  page_pause_.started(clock_->now());
  platform_.load_page(StartMode::Normal);
  hearts_[kPageView] = Heart{};
  beat_timer_ = clock_->after(kBeat, [this] { beat(); });
  // A display that comes up on waits for no process start of its own: the content's web process starts
  // while the display page's loads, and the page it will ask for loads meanwhile.
  if (warm_start_) {
    spare_ = platform_.create_content_view();
    if (ahead_address_.empty()) {
      platform_.warm(spare_);
    } else {
      ahead_.emplace().uri = ahead_address_;
      platform_.load(spare_, ahead_address_, LoadWay::Fresh);
    }
  }
}

ViewId Display::take_content_view() {
  if (spare_ == kPageView) return platform_.create_content_view();
  spare_timer_.reset();
  const ViewId view = std::exchange(spare_, kPageView);
  std::optional<Ahead> ahead = std::exchange(ahead_, std::nullopt);
  if (!ahead || ahead->finished || ahead->failed) return view;
  // A load of another address still under way would end as cancelled, in the new load's name.
  platform_.destroy_content_view(view);
  return platform_.create_content_view();
}

void Display::drop_spare() {
  spare_timer_.reset();
  ahead_.reset();
  if (spare_ != kPageView) platform_.destroy_content_view(std::exchange(spare_, kPageView));
}

// The load made ahead is the spare view's: there is none without it.
bool Display::ahead_event(ViewId view) { return ahead_ && view == spare_; }

// ---- on and off -------------------------------------------------------------------------------

void Display::page_display(bool on) {
  switching_to_.reset();
  if (on == on_) return;
  if (on)
    switch_on();
  else
    switch_off();
}

void Display::switch_on() {
  on_ = true;
  status_.on = true;
  status_changed();
  // The screen is held while on, and only then: not while its output sleeps.
  if (!rest_.asleep()) platform_.hold_screen(true);
  // Switched on under a resting pointer: it goes after the same rest as after a movement.
  if (!pointer_hidden_ && !pointer_timer_) pointer_timer_ = clock_->after(kPointerRest, [this] { pointer_rest(); });
  measure_timer_ = clock_->after(kMeasureEvery, [this] { measure(); });
}

void Display::switch_off() {
  on_ = false;
  status_.on = false;
  status_changed();
  platform_.hold_screen(false);
  stop_pointer_timer();
  if (pointer_hidden_) platform_.hide_pointer(false);
  pointer_hidden_ = false;
  measure_timer_.reset();
  last_tick_.reset();
  drop_renewal(not_shown("off"));
  rest_.release(not_shown("off"));
  // The foreign page goes with its process: nothing of it runs, plays or holds memory while off.
  std::vector<Answer> answers = std::move(content_.waiting);
  if (content_.load) {
    for (auto& answer : content_.load->answers) answers.push_back(std::move(answer));
  }
  const ViewId view = content_.view;
  content_ = Content{};
  if (covering_ != kPageView) {
    covering_ = kPageView;
    platform_.cover(kPageView);
  }
  if (view != kPageView) {
    hearts_.erase(view);
    platform_.destroy_content_view(view);
  }
  answer_all(answers, not_shown("off"));
}

void Display::remote_switch(bool on) {
  if (on == switching_to_.value_or(on_)) return;
  switching_to_ = on;
  escape_pressed();
}

void Display::reload_now() {
  if (!on_ || rest_.asleep() || configured_.empty() || content_.load || content_.restart || renewal_) return;
  content_.load.emplace();
  start_load();
}

void Display::screen_asleep(bool asleep) {
  if (asleep == rest_.asleep()) return;
  if (asleep) {
    rest_.sleep();
    if (on_) platform_.hold_screen(false);
    renew_while_asleep();
    return;
  }
  std::optional<ScreenRest::Tick> tick = rest_.wake();
  if (!on_) return;
  platform_.hold_screen(true);
  // Whatever the page's period, what is seen after the night is fetched now.
  if (tick)
    page_content(std::move(tick->url), tick->period, std::move(tick->answer));
  else
    reload_now();
}

// A view that comes to a day's run while nobody looks is renewed then, unseen, instead of at the wake.
void Display::renew_while_asleep() {
  if (!on_ || content_.view == kPageView) return;
  const auto run = clock_->now() - content_.born;
  const auto due = run >= rules_.longest_run ? milliseconds(0) : duration_cast<milliseconds>(rules_.longest_run - run);
  rest_.renew_at(clock_->after(due, [this] {
    if (!renewal_ && !content_.load && content_.shown) start_renewal("it had run for a day", nullptr);
    // Looked at again: the fresh view's day starts, a renewal that failed or could not start is retried.
    rest_.renew_at(clock_->after(kRenewRetry, [this] { renew_while_asleep(); }));
  }));
}

void Display::page_loaded() {
  if (status_.ready) return;
  // Kept for a switch-on that comes soon after; a display that stays off holds no foreign process.
  if (spare_ != kPageView) spare_timer_ = clock_->after(kSpareKept, [this] { drop_spare(); });
  status_.ready = true;
  status_changed();
}

void Display::page_strayed() {
  // While its process is down the reload that brings it back is due anyway.
  if (page_reload_) return;
  platform_.load_page(on_ ? StartMode::Recover : StartMode::Normal);
}

void Display::status_changed() {
  show_page_errors();
  if (status_listener_) status_listener_(status_);
}

// ---- content loads ----------------------------------------------------------------------------

void Display::page_content(std::string url, milliseconds period, std::function<void(Json)> answer) {
  if (!on_) {
    answer(not_shown("off"));
    return;
  }
  if (rest_.asleep()) {
    rest_.hold({std::move(url), period, std::move(answer)}, not_shown("superseded"));
    return;
  }
  if (url != configured_) {
    configured_ = std::move(url);
    status_.address = configured_;
    status_.loaded.reset();
    status_.failure.clear();
    status_changed();
    std::vector<Answer> old = std::move(content_.waiting);
    if (content_.load) {
      for (auto& a : content_.load->answers) old.push_back(std::move(a));
      content_.load.reset();
      platform_.stop_loading(content_.view);
    }
    content_.told.clear();
    drop_renewal(not_shown("superseded"));
    answer_all(old, not_shown("superseded"));
  }
  const auto now = clock_->now();
  // Only a tick of a long period that also comes long after the last one: the page's first tick after a
  // restart of its own, or a retry, finds the view fresh enough.
  const bool long_gap = (period == milliseconds(0) || period >= rules_.fresh_tick_gap) && last_tick_ &&
                        now - *last_tick_ >= rules_.fresh_tick_gap;
  last_tick_ = now;
  // The fresh view on its way is this tick's load.
  if (renewal_) {
    renewal_->load.answers.push_back(std::move(answer));
    return;
  }
  // While its process is down the view comes back with a load of its own; a tick meanwhile waits for it.
  if (content_.restart) {
    content_.waiting.push_back(std::move(answer));
    return;
  }
  // A load still under way is this tick's too: a slow server is not asked again and again.
  if (content_.load) {
    content_.load->answers.push_back(std::move(answer));
    return;
  }
  const bool old = content_.view != kPageView && now - content_.born >= rules_.longest_run;
  if (content_.shown && (long_gap || old) && now >= renew_not_before_) {
    if (start_renewal(old ? "it had run for a day" : "a fresh view at every tick", &answer)) return;
  }
  content_.load.emplace();
  content_.load->answers.push_back(std::move(answer));
  start_load();
}

void Display::start_load() {
  if (content_.view == kPageView) {
    // The page asks for what was loaded ahead: that load is this one, in the view made ready.
    std::optional<Ahead> ahead;
    if (ahead_ && ahead_->uri == configured_ && !ahead_->failed) ahead = std::exchange(ahead_, std::nullopt);
    content_.view = take_content_view();
    content_.uri = ahead ? ahead->address : std::string();
    content_.shown = false;
    content_.ours = ahead && ahead->committed;
    content_.born = clock_->now();
    content_.growth = {};
    content_.pause.started(clock_->now());
    hearts_[content_.view] = Heart{};
    if (ahead) {
      Load& load = *content_.load;
      load.way = LoadWay::Fresh;
      load.committed = ahead->committed;
      if (ahead->finished) {
        load_shown();
      } else if (ahead->committed) {
        load.deadline = clock_->after(kShownAfterCommit, [this] { load_shown(); });
      } else {
        load.deadline = clock_->after(kLoadTimeout, [this] { content_timed_out(); });
      }
      return;
    }
  }
  // A reload repeats how the document was got: only one of ours is reloaded, and only when no
  // navigation of the page's own is under way, which the reload would otherwise repeat instead.
  LoadWay& way = content_.load->way;
  way = LoadWay::Fresh;
  if (content_.ours && !content_.navigating) {
    if (content_.uri == configured_)
      way = LoadWay::Reload;
    else if (config::same_origin(content_.uri, configured_))
      way = LoadWay::ResetAddress;
  }
  content_.load->deadline = clock_->after(kLoadTimeout, [this] { content_timed_out(); });
  platform_.load(content_.view, configured_, way);
}

void Display::content_timed_out() {
  const ViewId view = content_.view;
  tell_failure({LoadFailure::Kind::Timeout, 0, {}});
  finish_load(not_shown("timeout", 0, "no answer in " + seconds_text(kLoadTimeout) + " s"));
  platform_.stop_loading(view);
}

void Display::finish_load(const Json& outcome) {
  if (!content_.load) return;
  std::vector<Answer> answers = std::move(content_.load->answers);
  const bool shown = outcome["shown"].get<bool>();
  const bool fresh = content_.load->way == LoadWay::Fresh && shown;
  content_.load.reset();
  if (shown) {
    status_.loaded = clock_->wall();
    status_.failure.clear();
    status_changed();
  }
  answer_all(answers, outcome);
  // The fresh view's own load stands for the revalidation below.
  const std::string renew = std::exchange(content_.growth.renew_after_load, {});
  if (shown && !renew.empty() && start_renewal(renew, nullptr)) return;
  // A fresh load asked the server for the document, but took its scripts, styles and images from the
  // cache where the cache thought them fresh: a reload straight after revalidates them, unseen.
  if (fresh && content_.uri == configured_ && on_) {
    content_.load.emplace();
    start_load();
  }
}

void Display::answer_all(std::vector<Answer>& answers, const Json& outcome) {
  for (auto& answer : answers) {
    if (answer) answer(outcome);
  }
  answers.clear();
}

void Display::content_started(ViewId view) {
  if (ahead_event(view)) return;
  if (view == content_.view && view != kPageView && !content_.load) content_.navigating = true;
}

void Display::content_address(ViewId view, std::string uri) {
  if (ahead_event(view))
    ahead_->address = std::move(uri);
  else if (renewal_ && view == renewal_->view)
    renewal_->uri = std::move(uri);
  else if (view == content_.view && view != kPageView)
    content_.uri = std::move(uri);
}

bool Display::content_response(ViewId view, int status) {
  // A server error counts as a failure, and the page's own load asks again.
  if (ahead_event(view)) {
    if (ahead_->committed || status < 500) return true;
    ahead_->failed = true;
    return false;
  }
  if (renewal_ && view == renewal_->view) {
    if (renewal_->load.committed || status < 500) return true;
    renewal_->load.refused_status = status;
    return false;
  }
  if (view != content_.view || !content_.load || content_.load->committed) return true;
  // A server error would replace the page on screen with its error page; the last good page stays.
  if (status >= 500) {
    content_.load->refused_status = status;
    return false;
  }
  return true;
}

void Display::content_committed(ViewId view) {
  page_document(view);
  if (ahead_event(view)) {
    ahead_->committed = !ahead_->failed;
    return;
  }
  if (renewal_ && view == renewal_->view) {
    renewal_->load.committed = true;
    renewal_->load.deadline = clock_->after(kShownAfterCommit, [this] { renewal_loaded(); });
    return;
  }
  if (view != content_.view) return;
  content_.ours = content_.load.has_value();
  content_.navigating = false;
  if (!content_.load) return;
  content_.load->committed = true;
  content_.load->deadline = clock_->after(kShownAfterCommit, [this] { load_shown(); });
}

void Display::content_finished(ViewId view) {
  if (ahead_event(view)) {
    ahead_->finished = ahead_->committed;
    return;
  }
  if (renewal_ && view == renewal_->view) {
    if (renewal_->load.committed) renewal_loaded();
    return;
  }
  if (view != content_.view || !content_.load || !content_.load->committed) return;
  load_shown();
}

void Display::load_shown() {
  if (!content_.load) return;
  content_.load->deadline.reset();
  content_.told.clear();
  if (content_.shown) {
    finish_load(shown());
    return;
  }
  if (!content_.reveal) content_.reveal = clock_->after(kDrawSettle, [this] { reveal_now(); });
}

void Display::reveal_now() {
  content_.reveal.reset();
  content_.shown = true;
  covering_ = content_.view;
  platform_.cover(content_.view);
  finish_load(shown());
}

void Display::content_failed(ViewId view, LoadFailure failure) {
  // Past the commit the document is there, as for a load of the page's.
  if (ahead_event(view)) {
    if (ahead_->committed)
      ahead_->finished = true;
    else
      ahead_->failed = true;
    return;
  }
  if (renewal_ && view == renewal_->view) {
    // Past its commit, or in the reload after a first load that came: its document is there.
    if (renewal_->load.committed || renewal_->revalidating) {
      renewal_shown();
      return;
    }
    if (renewal_->load.refused_status) failure = {LoadFailure::Kind::Http, renewal_->load.refused_status, {}};
    if (failure.kind == LoadFailure::Kind::Cancelled) {
      renewal_failed("its load was cancelled", not_shown(failure));
      return;
    }
    tell_failure(failure);
    renewal_failed(content_.told, not_shown(failure));
    return;
  }
  if (view == content_.view) content_.navigating = false;
  if (view != content_.view || !content_.load) return;
  // Past the commit the new document is there; what failed since is its own business.
  if (content_.load->committed) {
    load_shown();
    return;
  }
  if (content_.load->refused_status) failure = {LoadFailure::Kind::Http, content_.load->refused_status, {}};
  if (failure.kind != LoadFailure::Kind::Cancelled) tell_failure(failure);
  finish_load(not_shown(failure));
}

void Display::content_strayed(ViewId view) {
  if (ahead_event(view)) {
    ahead_->failed = true;
    return;
  }
  if (renewal_ && view == renewal_->view) {
    renewal_failed("its page went where it may not", not_shown("failed", 0, "the fresh view went elsewhere"));
    return;
  }
  if (view != content_.view || content_.load || content_.restart) return;
  // Its document is gone: the configured page comes back at once rather than at the next tick.
  content_.load.emplace();
  start_load();
}

void Display::tell_failure(const LoadFailure& failure) {
  std::string text;
  switch (failure.kind) {
    case LoadFailure::Kind::Http:
      text = "answered with HTTP status " + std::to_string(failure.status) + "; the last page stays";
      break;
    case LoadFailure::Kind::Timeout:
      text = "did not answer within " + seconds_text(kLoadTimeout) + " s";
      break;
    default:
      text = "could not be loaded: " + failure.text;
      break;
  }
  // Told once until the page is shown again or the reason changes: a tick every few seconds would
  // fill the log.
  if (text == content_.told) return;
  content_.told = text;
  log_ << "vellmark: the page " << configured_ << " " << text << std::endl;
  status_.failure = text;
  status_changed();
}

// ---- web processes ----------------------------------------------------------------------------

void Display::web_process_ended(ViewId view, const std::string& why) {
  if (auto heart = hearts_.find(view); heart != hearts_.end()) {
    heart->second.waiting = false;
    ++heart->second.beat;
  }
  if (view == kPageView) {
    page_gone(why.empty() ? (page_ending_.empty() ? "was ended" : page_ending_) : why);
  } else if (view == spare_) {
    drop_spare();
  } else if (renewal_ && view == renewal_->view) {
    const std::string text = why.empty() ? (renewal_->ending.empty() ? "was ended" : renewal_->ending) : why;
    renewal_failed("its web process " + text, not_shown("failed", 0, "the fresh view's web process " + text));
  } else if (view == content_.view) {
    // The fresh view on its way takes the place of the one that went.
    if (renewal_) {
      promote_renewal();
      return;
    }
    content_gone(why.empty() ? (content_.ending.empty() ? "was ended" : content_.ending) : why);
  }
}

void Display::web_process_unresponsive(ViewId view) {
  if (view == kPageView) {
    if (!page_reload_ && page_ending_.empty())
      end_page("stopped responding", on_ ? StartMode::Recover : StartMode::Normal);
  } else if (renewal_ && view == renewal_->view) {
    if (renewal_->ending.empty()) {
      renewal_->ending = "stopped responding";
      platform_.end_web_process(view);
    }
  } else if (view == spare_) {
    drop_spare();
  } else if (view == content_.view) {
    end_content("stopped responding");
  }
}

void Display::page_gone(const std::string& why) {
  reload_mode_ = next_mode_.value_or(on_ ? StartMode::Recover : StartMode::Normal);
  next_mode_.reset();
  page_ending_.clear();
  const milliseconds pause = page_pause_.ended(clock_->now());
  log_ << "vellmark: the web process " << why << "; the display page is loaded again in " << seconds_text(pause) << " s"
       << (reload_mode_ == StartMode::Recover ? ", switched on"
           : reload_mode_ == StartMode::Off   ? ", switched off"
                                              : "")
       << std::endl;
  ++status_.restarts;
  status_changed();
  page_reload_ = clock_->after(pause, [this] {
    page_reload_.reset();
    page_pause_.started(clock_->now());
    platform_.load_page(reload_mode_);
  });
}

void Display::end_page(const std::string& why, StartMode mode) {
  // The operator meant the display off: the foreign page goes at once, not after the reload.
  if (mode == StartMode::Off && on_) switch_off();
  // Between an end and its reload there is no process to end: the reload comes up as asked.
  if (page_reload_) {
    reload_mode_ = mode;
    return;
  }
  if (!page_ending_.empty()) {
    if (mode == StartMode::Off) next_mode_ = mode;
    return;
  }
  next_mode_ = mode;
  page_ending_ = why;
  platform_.end_web_process(kPageView);
}

void Display::content_gone(const std::string& why) {
  content_.ending.clear();
  if (content_.restart) return;
  const milliseconds pause = content_.pause.ended(clock_->now());
  log_ << "vellmark: the web process of the page " << configured_ << " " << why << "; it is loaded again in "
       << seconds_text(pause) << " s" << std::endl;
  content_.reveal.reset();
  content_.shown = false;
  // Nothing of its document is left: it comes back with a fresh load, not a reload.
  content_.uri.clear();
  content_.ours = false;
  content_.navigating = false;
  if (covering_ == content_.view) {
    covering_ = kPageView;
    platform_.cover(kPageView);
  }
  if (content_.load) {
    for (auto& answer : content_.load->answers) content_.waiting.push_back(std::move(answer));
    content_.load.reset();
  }
  ++status_.restarts;
  status_changed();
  content_.restart = clock_->after(pause, [this] {
    content_.restart.reset();
    content_.pause.started(clock_->now());
    content_.load.emplace();
    content_.load->answers = std::move(content_.waiting);
    content_.waiting.clear();
    start_load();
  });
}

void Display::end_content(const std::string& why) {
  if (content_.view == kPageView || content_.restart || !content_.ending.empty()) return;
  content_.ending = why;
  platform_.end_web_process(content_.view);
}

void Display::beat() {
  beat_timer_ = clock_->after(kBeat, [this] { beat(); });
  const auto now = clock_->now();
  // Copied: ending a process may change the hearts.
  std::vector<ViewId> views;
  for (const auto& [view, heart] : hearts_) views.push_back(view);
  for (ViewId view : views) {
    const bool page = view == kPageView;
    const bool fresh = renewal_ && view == renewal_->view;
    if (page    ? (page_reload_ || !page_ending_.empty())
        : fresh ? !renewal_->ending.empty()
                : (view != content_.view || content_.restart || !content_.ending.empty())) {
      continue;
    }
    Heart& heart = hearts_[view];
    if (!heart.waiting) {
      ping(view);
      continue;
    }
    const auto silent = now - heart.sent;
    if (silent < kHung) continue;
    const std::string why = "stopped responding for " + std::to_string(duration_cast<seconds>(silent).count()) + " s";
    if (page) {
      end_page(why, on_ ? StartMode::Recover : StartMode::Normal);
    } else if (fresh) {
      renewal_->ending = why;
      platform_.end_web_process(view);
    } else {
      end_content(why);
    }
  }
}

void Display::ping(ViewId view) {
  Heart& heart = hearts_[view];
  heart.waiting = true;
  heart.sent = clock_->now();
  const unsigned beat = ++heart.beat;
  platform_.ping(view, [self = self_, view, beat] {
    if (!*self) return;
    auto& hearts = (*self)->hearts_;
    auto it = hearts.find(view);
    // An answer is an answer, an error too: a process without a document answers at once.
    if (it != hearts.end() && it->second.beat == beat) it->second.waiting = false;
  });
}

// ---- renewal ----------------------------------------------------------------------------------

void Display::measure() {
  measure_timer_ = clock_->after(kMeasureEvery, [this] { measure(); });
  // Measured while a load is under way too: at short periods one nearly always is, and the view would
  // grow far past its limit between the measures that happen to fall between loads.
  if (!content_.shown || content_.restart || renewal_) return;
  const ViewId view = content_.view;
  platform_.measure(view, [self = self_, view](std::uint64_t kib) {
    Display* d = *self;
    if (!d || !kib || view != d->content_.view || !d->content_.shown) return;
    Content::Growth& growth = d->content_.growth;
    const auto now = d->clock_->now();
    // A page that leaks fast would pass its budget by a whole measure's growth before the next one: its
    // pace is learnt soon after its first size, it is measured more often as it nears its budget, and it
    // is renewed as soon as it would pass it before the fresh view is ready. A load grows the view for a
    // moment and gives most of it back: only growth seen in two windows running is a pace.
    std::optional<double> window;
    if (growth.last_kib && now > growth.last_measured) {
      window = (static_cast<double>(kib) - static_cast<double>(growth.last_kib)) /
               static_cast<double>(duration_cast<milliseconds>(now - growth.last_measured).count());
    }
    const bool paced = window && growth.last_window;
    const double per_ms = paced ? std::max(0.0, std::min(*window, *growth.last_window)) : 0.0;
    growth.last_kib = kib;
    growth.last_measured = now;
    growth.last_window = window;
    const std::uint64_t limit = d->rules_.budget_kib;
    if (!limit) return;
    auto by = [&](milliseconds lead) { return static_cast<double>(kib) + per_ms * static_cast<double>(lead.count()); };
    if (by(kRenewLead) > static_cast<double>(limit) && now >= d->renew_not_before_) {
      const std::string mib = std::to_string(limit / 1024) + " MiB";
      std::string why = kib > limit
                            ? "it grew past its memory budget of " + mib
                            : "it would grow past its memory budget of " + mib + " before a fresh view is ready";
      // Not both loads at once: the old view's tick is let finish, unless the load was under way at the
      // last measure too. A load grows the view for a moment, past its limit too, and the fresh view's
      // load would come on top of that.
      if (d->content_.load && growth.renew_after_load.empty()) {
        growth.renew_after_load = std::move(why);
      } else if (d->start_renewal(why, nullptr)) {
        return;
      }
    }
    // Near its limit a view is measured often whatever its pace: a deck grows in bursts that no two
    // windows agree on, and a burst found only at the regular measure is a whole one past the limit.
    const bool near = kib * 10 > limit * 9;
    if (!paced || near || by(kMeasureEvery) > static_cast<double>(limit))
      d->measure_timer_ = d->clock_->after(kMeasureSoon, [d] { d->measure(); });
  });
}

bool Display::start_renewal(const std::string& why, Answer* answer) {
  if (!on_ || content_.view == kPageView || renewal_ || content_.restart || configured_.empty()) return false;
  content_.growth.renew_after_load.clear();
  renewal_.emplace();
  renewal_->why = why;
  renewal_->old_kib = content_.growth.last_kib;
  if (answer) renewal_->load.answers.push_back(std::move(*answer));
  renewal_->view = platform_.create_content_view();
  hearts_[renewal_->view] = Heart{};
  renewal_->load.deadline = clock_->after(kLoadTimeout, [this] {
    tell_failure({LoadFailure::Kind::Timeout, 0, {}});
    renewal_failed("it did not load within " + seconds_text(kLoadTimeout) + " s",
                   not_shown("timeout", 0, "no answer in " + seconds_text(kLoadTimeout) + " s"));
  });
  platform_.load(renewal_->view, configured_, LoadWay::Fresh);
  return true;
}

void Display::renewal_loaded() {
  if (!renewal_ || renewal_->readying) return;
  if (renewal_->revalidating || renewal_->uri != configured_) {
    renewal_shown();
    return;
  }
  // What the fresh load took from the cache is revalidated as after any fresh load, but unseen: a reload
  // of the shown view would show the page's splash again.
  renewal_->revalidating = true;
  renewal_->load.committed = false;
  renewal_->load.deadline = clock_->after(kLoadTimeout, [this] { renewal_shown(); });
  platform_.load(renewal_->view, configured_, LoadWay::Reload);
}

bool Display::ready_to_show(const Structure& fresh, std::uint64_t shown_elements) {
  return fresh.known && fresh.since_change >= kStructureQuiet && fresh.elements * 10 >= shown_elements * 9;
}

void Display::renewal_shown() {
  if (!renewal_ || renewal_->readying) return;
  renewal_->load.deadline.reset();
  renewal_->readying = true;
  renewal_->ready_by = clock_->after(kReadyMost, [this] { renewal_swap(); });
  const ViewId fresh = renewal_->view;
  platform_.structure(content_.view, [self = self_, fresh](Structure shown) {
    Display* d = *self;
    if (!d || !d->renewal_ || d->renewal_->view != fresh) return;
    d->renewal_->shown_elements = shown.known ? shown.elements : 0;
    d->poll_ready();
  });
}

void Display::poll_ready() {
  const ViewId fresh = renewal_->view;
  platform_.structure(fresh, [self = self_, fresh](Structure found) {
    Display* d = *self;
    if (!d || !d->renewal_ || d->renewal_->view != fresh || d->renewal_->reveal) return;
    if (!found.known) {
      // Nothing to tell by: a moment to draw, as for a first load.
      d->renewal_->reveal = d->clock_->after(kDrawSettle, [d] { d->renewal_swap(); });
      return;
    }
    if (ready_to_show(found, d->renewal_->shown_elements)) {
      d->renewal_swap();
      return;
    }
    d->renewal_->poll = d->clock_->after(kReadyPoll, [d] { d->poll_ready(); });
  });
}

void Display::renewal_swap() {
  Renewal fresh = std::move(*renewal_);
  renewal_.reset();
  const ViewId old = content_.view;
  const std::uint64_t old_kib = fresh.old_kib;
  std::vector<Answer> answers = std::move(fresh.load.answers);
  if (content_.load) {
    for (auto& a : content_.load->answers) answers.push_back(std::move(a));
    content_.load.reset();
  }
  content_.view = fresh.view;
  content_.uri = fresh.uri;
  content_.shown = true;
  content_.ours = true;
  content_.navigating = false;
  content_.reveal.reset();
  content_.ending.clear();
  content_.born = clock_->now();
  content_.growth = {};
  content_.pause = RestartPause{};
  content_.pause.started(clock_->now());
  content_.told.clear();
  // Seen at once in the new view's place, in one step: never a frame without either.
  covering_ = fresh.view;
  platform_.cover(fresh.view);
  hearts_.erase(old);
  platform_.destroy_content_view(old);
  ++status_.renewals;
  status_.renewed = clock_->wall();
  status_.loaded = status_.renewed;
  status_.failure.clear();
  status_changed();
  platform_.measure(fresh.view, [self = self_, why = fresh.why, old_kib](std::uint64_t kib) {
    if (!*self) return;
    auto mib = [](std::uint64_t k) {
      return k ? std::to_string((k + 512) / 1024) + " MiB" : std::string("an unknown size");
    };
    (*self)->log_ << "vellmark: the content view was renewed (" << why << "): its web process held " << mib(old_kib)
                  << ", the fresh one holds " << mib(kib) << std::endl;
  });
  answer_all(answers, shown());
}

void Display::renewal_failed(const std::string& why, const Json& outcome) {
  log_ << "vellmark: the content view could not be renewed: " << why << "; the old one stays" << std::endl;
  renew_not_before_ = clock_->now() + kRenewRetry;
  drop_renewal(outcome);
}

void Display::drop_renewal(const Json& outcome) {
  if (!renewal_) return;
  Renewal fresh = std::move(*renewal_);
  renewal_.reset();
  hearts_.erase(fresh.view);
  platform_.destroy_content_view(fresh.view);
  answer_all(fresh.load.answers, outcome);
}

void Display::promote_renewal() {
  Renewal fresh = std::move(*renewal_);
  renewal_.reset();
  const ViewId old = content_.view;
  if (covering_ == old) {
    covering_ = kPageView;
    platform_.cover(kPageView);
  }
  hearts_.erase(old);
  platform_.destroy_content_view(old);
  std::vector<Answer> answers = std::move(content_.waiting);
  if (content_.load) {
    for (auto& a : content_.load->answers) answers.push_back(std::move(a));
  }
  content_.view = fresh.view;
  content_.uri = fresh.uri;
  content_.shown = false;
  content_.ours = fresh.load.committed;
  content_.navigating = false;
  content_.restart.reset();
  content_.reveal.reset();
  // The old view's end was asked for by its name: the fresh one is watched, and ended, as any other.
  content_.ending.clear();
  content_.born = clock_->now();
  content_.pause.started(clock_->now());
  content_.growth = {};
  content_.load = std::move(fresh.load);
  for (auto& a : answers) content_.load->answers.push_back(std::move(a));
  // Its timers were the renewal's: they start over as the content's own.
  if (!content_.load->committed) {
    content_.load->deadline = clock_->after(kLoadTimeout, [this] { content_timed_out(); });
  } else {
    content_.load->deadline = clock_->after(kShownAfterCommit, [this] { load_shown(); });
    if (fresh.reveal) load_shown();
  }
}

// ---- Escape -----------------------------------------------------------------------------------

void Display::escape_pressed() {
  // Until the reload no page can take the press: it decides how the page comes back instead.
  if (page_reload_) {
    reload_mode_ = reload_mode_ == StartMode::Recover ? StartMode::Off : StartMode::Recover;
    if (reload_mode_ == StartMode::Off && on_) switch_off();
    return;
  }
  send_escape();
}

void Display::send_escape() {
  ++escapes_unanswered_;
  const unsigned round = escape_round_;
  platform_.escape_to_page([self = self_, round](bool taken) {
    if (*self) (*self)->escape_answered(round, taken);
  });
  if (!escape_timer_) escape_timer_ = clock_->after(kEscapeAnswer, [this] { escape_unanswered(); });
}

void Display::escape_answered(unsigned round, bool taken) {
  // The guard has ended the process for this press already.
  if (round != escape_round_) return;
  if (escapes_unanswered_ > 0 && --escapes_unanswered_ == 0) escape_timer_.reset();
  if (taken) {
    escape_resends_ = 0;
  } else {
    // The document was not the page's (a new web process still on its empty one) or went with its
    // process: the press is not the operator's to lose.
    keep_escape();
  }
}

void Display::keep_escape() {
  if (++escape_resends_ > kEscapeResendsMost) {
    escape_resends_ = 0;
    log_ << "vellmark: an Escape press found no display page to take it" << std::endl;
    return;
  }
  ++escapes_kept_;
  if (!resend_timer_) {
    resend_timer_ = clock_->after(kEscapeResend, [this] {
      resend_timer_.reset();
      for (unsigned n = std::exchange(escapes_kept_, 0); n > 0; --n) escape_pressed();
    });
  }
}

void Display::escape_unanswered() {
  escape_timer_.reset();
  if (escapes_unanswered_ == 0) return;
  escapes_unanswered_ = 0;
  ++escape_round_;
  escapes_kept_ = 0;
  end_page("was ended: the page did not answer Escape", StartMode::Off);
}

// ---- the pointer ------------------------------------------------------------------------------

void Display::pointer_moved() {
  if (pointer_hidden_) {
    pointer_hidden_ = false;
    platform_.hide_pointer(false);
  }
  stop_pointer_timer();
  if (on_) pointer_timer_ = clock_->after(kPointerRest, [this] { pointer_rest(); });
}

void Display::pointer_rest() {
  pointer_timer_.reset();
  if (!on_ || pointer_hidden_) return;
  pointer_hidden_ = true;
  platform_.hide_pointer(true);
}

void Display::stop_pointer_timer() { pointer_timer_.reset(); }

// ---- the page's own errors -------------------------------------------------------------------

// Counted since the last load of the current content view's document: a load of ours or a navigation
// of the page's own that committed, or the view taking the screen (a renewal). While off, none.
bool Display::counts_page_errors(ViewId view) {
  if (!on_ || view == kPageView || view != content_.view) return false;
  page_errors_for(view);
  return true;
}

void Display::page_errors_for(ViewId view) {
  if (page_errors_of_ == view) return;
  page_errors_of_ = view;
  page_errors_.restart();
}

void Display::page_document(ViewId view) {
  if (view != page_errors_of_ || view == kPageView) return;
  if (page_errors_.restart()) status_changed();
}

void Display::show_page_errors() {
  page_errors_for(on_ ? content_.view : kPageView);
  status_.page_errors = page_errors_.count();
  status_.last_page_error = page_errors_.last();
}

void Display::content_page_error(ViewId view, std::string text) {
  if (!counts_page_errors(view)) return;
  const std::string line = page_error_text(text);
  if (page_errors_.add(line)) {
    log_ << "vellmark: the page " << (content_.uri.empty() ? configured_ : content_.uri)
         << " has a script error: " << line << std::endl;
  }
  status_changed();
}

void Display::content_page_errors_untold(ViewId view, unsigned count) {
  if (!count || !counts_page_errors(view)) return;
  page_errors_.add_untold(count);
  status_changed();
}

}  // namespace vd::shell
