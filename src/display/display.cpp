/*
 * Decides what the window shows, the display's own page or a content view over it, and keeps the
 * status told to the listener. Ticks enter through page_content(), which refuses, holds, joins,
 * renews or loads, in that order of preference. Platform events carry a view id and go to the
 * state object that views_ finds for it; a view that is gone finds none. Answers may call back
 * into the display, so state is brought up to date before they are run.
 */
#include "display/display.hpp"

#include <ostream>
#include <utility>

namespace vd::shell {

using std::chrono::milliseconds;

Display::Display(DisplayPlatform& platform, std::shared_ptr<Clock> clock, std::ostream& log, RenewalRules rules,
                 bool warm_start)
    : platform_(platform),
      clock_(std::move(clock)),
      log_(log),
      self_(std::make_shared<Display*>(this)),
      rules_(rules),
      warm_start_(warm_start),
      page_(clock_, log_, platform_),
      escape_(clock_, log_,
              {[this](std::function<void(bool)> answered) { platform_.escape_to_page(std::move(answered)); },
               [this] { escape_pressed(); },
               [this] { end_page("was ended: the page did not answer Escape", StartMode::Off); }}),
      hang_(clock_, {[this](ViewId view, std::function<void()> answered) { platform_.ping(view, std::move(answered)); },
                     [this](ViewId view) { return listening(view); },
                     [this](ViewId view, const std::string& why) { hung(view, why); }}),
      views_(host(), hang_),
      followers_(platform_, clock_),
      meter_(platform_, clock_, views_, rules_.budget_kib,
             {[this] { return clock_->now() >= renew_not_before_; },
              [this](const std::string& why) { return start_renewal(why, nullptr); }}),
      rotation_(views_, clock_,
                {[this](const std::string& page) { turned(page); },
                 [this](std::vector<Answer> answers) { load_content(std::move(answers)); },
                 [this] {
                   // True while a content page can really be seen: on, awake, revealed at least
                   // once and with its process up.
                   const CurrentView* current = views_.current();
                   return on_ && !rest_.asleep() && current && current->shown() && !current->down();
                 }}) {}

// self_ is shared with callbacks that may run later, such as the one given to measure() in
// ready(). Emptying what it points to tells them that the display is gone, where a captured `this`
// would dangle.
Display::~Display() { *self_ = nullptr; }

void Display::start() {
  page_.start();
  hang_.watch(kPageView);
  hang_.start();
  // A display that comes up on waits for no process start of its own: the content's web process starts
  // while the display page's loads, and the page it will ask for loads meanwhile.
  if (warm_start_) views_.make_spare(ahead_address_);
}

// ---- on and off -------------------------------------------------------------------------------

void Display::page_display(bool on) {
  // The page's own report settles a pending remote switch, even when it changes nothing. Were this
  // below the comparison, remote_switch() would go on measuring new wishes against an old one.
  switching_to_.reset();
  if (on == on_) return;
  if (on)
    switch_on();
  else
    switch_off();
}

// Loads nothing itself: the first content view, or the spare, is taken when the page's first tick
// reaches load_content().
void Display::switch_on() {
  on_ = true;
  status_.on = true;
  status_changed();
  followers_.switched(true);
  meter_.start();
}

void Display::switch_off() {
  // Set before anything is dropped: a tick sent back by one of the answers below is then refused
  // as "off" instead of starting a new load.
  on_ = false;
  status_.on = false;
  status_changed();
  followers_.switched(false);
  meter_.stop();
  // Without a last tick the first one after the next switch-on cannot count as a long gap.
  last_tick_.reset();
  rotation_.stop(not_shown("off"));
  views_.drop_fresh(not_shown("off"));
  rest_.release(not_shown("off"));
  // The foreign page goes with its process: nothing of it runs, plays or holds memory while off.
  told_.clear();
  uncover(covering_);
  std::vector<Answer> answers = views_.drop_current();
  answer_all(answers, not_shown("off"));
}

void Display::remote_switch(bool on) {
  // Compared with the wish under way, if there is one, because the page has not reported yet.
  // While off, a first remote_switch(true) presses Escape; a second one equals the pending wish
  // and is dropped, as another press would undo the first; remote_switch(false) differs from it
  // and presses again.
  if (on == switching_to_.value_or(on_)) return;
  switching_to_ = on;
  escape_pressed();
}

void Display::reload_now() {
  // Steps back whenever a load is already on its way: a fresh view, a load in the current view, or
  // the reload that follows a restart. Having no current view is no obstacle, since load_content()
  // then makes one.
  CurrentView* current = views_.current();
  if (!on_ || rest_.asleep() || configured().empty() || views_.fresh() ||
      (current && (current->loading() || current->down())))
    return;
  load_content({});
}

void Display::next_now() {
  if (!on_ || rest_.asleep()) return;
  if (rotation_.several())
    rotation_.next_now();
  else
    reload_now();
}

void Display::screen_asleep(bool asleep) {
  if (asleep == rest_.asleep()) return;
  followers_.asleep(asleep);
  if (asleep) {
    rest_.sleep();
    renew_while_asleep();
    return;
  }
  std::optional<ScreenRest::Tick> tick = rest_.wake();
  // A wake while off fetches nothing; switch_off() has already released a held tick.
  if (!on_) return;
  // Whatever the page's period, what is seen after the night is fetched now.
  if (tick)
    page_content(std::move(tick->url), tick->period, std::move(tick->answer));
  else
    reload_now();
}

// A view that comes to a day's run while nobody looks is renewed then, unseen, instead of at the wake.
void Display::renew_while_asleep() {
  const CurrentView* current = views_.current();
  if (!on_ || !current) return;
  const auto run = clock_->now() - current->born();
  // The time left is worked out from the view's birth, not from the start of the sleep. With a
  // longest run of 24 hours, a view made 20 hours ago is due in 4; one made 30 hours ago is due at
  // once, not after a negative delay.
  const auto due =
      run >= rules_.longest_run ? milliseconds(0) : std::chrono::duration_cast<milliseconds>(rules_.longest_run - run);
  rest_.renew_at(clock_->after(due, [this] {
    // Looked up again when the timer fires: the view seen when it was set may have been replaced
    // or dropped since.
    const CurrentView* shown = views_.current();
    if (shown && !views_.fresh() && !shown->loading() && shown->shown()) start_renewal("it had run for a day", nullptr);
    // Looked at again: the fresh view's day starts, a renewal that failed or could not start is retried.
    rest_.renew_at(clock_->after(kRenewRetry, [this] { renew_while_asleep(); }));
  }));
}

void Display::page_loaded() {
  // Only the page's first load counts. A reload after a restart must not start the spare's time
  // over.
  if (status_.ready) return;
  // Kept for a switch-on that comes soon after; a display that stays off holds no foreign process.
  views_.keep_spare(kSpareKept);
  status_.ready = true;
  status_changed();
}

void Display::page_strayed() { page_.strayed(on_); }

void Display::status_changed() {
  // The errors follow the view that counts now, so callers change on_ or the current view before
  // they come here. The listener is called last, with the counts already matching that view.
  page_errors_.follow(page_errors_view());
  status_.page_errors = page_errors_.count();
  status_.last_page_error = page_errors_.last();
  if (status_listener_) status_listener_(status_);
}

// ---- content loads ----------------------------------------------------------------------------

void Display::page_content(std::string url, milliseconds period, std::function<void(Json)> answer) {
  // Nothing is kept for later while off: the tick is answered at once and the address it brought
  // is not taken over.
  if (!on_) {
    answer(not_shown("off"));
    return;
  }
  if (rest_.asleep()) {
    // A held tick loads nothing and does not move last_tick_. It comes through here again at the
    // wake, so the whole sleep counts towards the gap.
    rest_.hold({std::move(url), period, std::move(answer)}, not_shown("superseded"));
    return;
  }
  // Goes before any joining: the loads of the old address are dropped first, so this tick cannot
  // be answered with the outcome of another page.
  if (url != configured_) new_address(std::move(url));
  const auto now = clock_->now();
  // Only a tick of a long period that also comes long after the last one: the page's first tick after a
  // restart of its own, or a retry, finds the view fresh enough.
  const bool long_gap = (period == milliseconds(0) || period >= rules_.fresh_tick_gap) && last_tick_ &&
                        now - *last_tick_ >= rules_.fresh_tick_gap;
  // Moved on only after long_gap has used the tick before. Were fresh_tick_gap 5 minutes and the
  // period 10, ticks at 0 and 10 minutes would make a long gap, while a retry at 11 would not.
  last_tick_ = now;
  if (rotation_.several()) {
    rotation_.tick(std::move(answer), period);
    return;
  }
  // The fresh view on its way is this tick's load.
  if (FreshView* fresh = views_.fresh()) {
    fresh->add(std::move(answer));
    return;
  }
  CurrentView* current = views_.current();
  // join() moves the answer away only when it returns true; after false it is still whole for the
  // steps below.
  if (current && current->join(answer)) return;
  const bool old = current && now - current->born() >= rules_.longest_run;
  // After a failed renewal renew_not_before_ blocks this way for a while, and the tick is served
  // by a plain load in the old view.
  if (current && current->shown() && (long_gap || old) && now >= renew_not_before_) {
    // A refused renewal leaves the answer untouched, so the tick falls through to the plain load.
    if (start_renewal(old ? "it had run for a day" : "a fresh view at every tick", &answer)) return;
  }
  std::vector<Answer> answers;
  answers.push_back(std::move(answer));
  load_content(std::move(answers));
}

void Display::new_address(std::string url) {
  configured_ = std::move(url);
  rotation_.set(configured_);
  rotation_.stop(not_shown("superseded"));
  status_.address = rotation_.shown_page();
  status_.pages = rotation_.pages();
  status_.loaded.reset();
  status_.failure.clear();
  status_changed();
  // The current view stays and will load the new address, so its old load is stopped and not just
  // forgotten. Its answers are taken out now but run at the very end, when nothing of the old
  // address is left to join.
  std::vector<Answer> old = views_.current() ? views_.current()->drop_load(true) : std::vector<Answer>{};
  told_.clear();
  views_.drop_fresh(not_shown("superseded"));
  answer_all(old, not_shown("superseded"));
}

void Display::turned(const std::string& page) {
  // tell() compares the text alone, not the page. Without this, a page failing in the same way as
  // the one before it would go unlogged.
  told_.clear();
  status_.address = page;
  status_changed();
}

void Display::load_content(std::vector<Answer> answers) {
  if (CurrentView* current = views_.current())
    current->load(std::move(answers));
  else
    views_.make_current(std::move(answers));
}

// Events can come for a view that has been dropped meanwhile; find() then gives null and they are
// ignored, here and in the handlers below.
void Display::content_started(ViewId view) {
  if (auto* state = views_.find(view)) state->started();
}

void Display::content_address(ViewId view, std::string uri) {
  if (auto* state = views_.find(view)) state->address(std::move(uri));
}

bool Display::content_response(ViewId view, int status) {
  auto* state = views_.find(view);
  // Without a state the answer is true, the same as a current view gives when no load of its own
  // is under way.
  return !state || state->response(status);
}

void Display::content_committed(ViewId view) {
  if (page_errors_.new_document(view)) status_changed();
  if (auto* state = views_.find(view)) state->committed();
}

void Display::content_finished(ViewId view) {
  if (auto* state = views_.find(view)) state->finished();
}

void Display::content_failed(ViewId view, LoadFailure failure) {
  if (auto* state = views_.find(view)) state->failed(std::move(failure));
}

void Display::content_strayed(ViewId view) {
  if (auto* state = views_.find(view)) state->strayed();
}

void Display::cover(ViewId view) {
  covering_ = view;
  platform_.cover(view);
}

void Display::uncover(ViewId view) {
  // Only the view that covers now can be uncovered. A view that was never revealed may ask too,
  // and must not take away the one being seen.
  if (view == kPageView || covering_ != view) return;
  cover(kPageView);
}

void Display::loaded() {
  // Wall time, as it is told to others; gaps and ages are measured with now() instead.
  status_.loaded = clock_->wall();
  status_.failure.clear();
  status_changed();
}

std::string Display::tell(const LoadFailure& failure, const std::string& page) {
  std::string text = failure_text(failure);
  // Told once until the page is shown again or the reason changes: a tick every few seconds would
  // fill the log.
  if (text == told_) return text;
  told_ = text;
  log_ << "vellmark: the page " << page << " " << text << std::endl;
  status_.failure = text;
  status_changed();
  return text;
}

void Display::restarted() {
  ++status_.restarts;
  status_changed();
}

// ---- web processes ----------------------------------------------------------------------------

void Display::web_process_ended(ViewId view, const std::string& why) {
  hang_.ended(view);
  if (view == kPageView) {
    page_.ended(why, on_);
    restarted();
  } else if (views_.spare_of(view)) {
    // A lost spare is not replaced: the first load makes a view of its own when it finds none.
    views_.drop_spare();
  } else if (FreshView* fresh = views_.fresh_of(view)) {
    // Copied out first, because unready() may destroy the fresh state that the text comes from.
    const std::string text = fresh->why_ended(why);
    unready(view, "its web process " + text, not_shown("failed", 0, "the fresh view's web process " + text));
  } else if (CurrentView* current = views_.current_of(view)) {
    // The fresh view on its way takes the place of the one that went; the next page of several waits
    // for its tick.
    if (rotation_.loading_next()) rotation_.current_gone();
    // Asked anew after current_gone(), which may have changed what is on its way. With a fresh
    // view left, the old one is not restarted at all, so no pause is needed before the page
    // returns.
    if (views_.fresh())
      views_.promote();
    else
      current->gone(why);
  }
}

void Display::web_process_unresponsive(ViewId view) {
  if (view == kPageView) {
    // The page is only asked to end here; its recovery starts when web_process_ended() reports it.
    // The check keeps a process that is down or already being ended from being ended twice.
    if (page_.running()) end_page("stopped responding", on_ ? StartMode::Recover : StartMode::Normal);
  } else if (FreshView* fresh = views_.fresh_of(view)) {
    fresh->end("stopped responding");
  } else if (views_.spare_of(view)) {
    views_.drop_spare();
  } else if (CurrentView* current = views_.current_of(view)) {
    current->end("stopped responding");
  }
}

// `mode` settles how the page comes back: Off after an Escape without an answer, so that the press
// still has its effect, Recover when it hung while on, Normal when it hung while off.
void Display::end_page(const std::string& why, StartMode mode) {
  // The operator meant the display off: the foreign page goes at once, not after the reload.
  if (mode == StartMode::Off && on_) switch_off();
  page_.end(why, mode);
}

// Tells the hang watch whether a view has a process that can answer. An id with no fresh or
// current state gives false, as does a process that is down.
bool Display::listening(ViewId view) {
  if (view == kPageView) return page_.running();
  if (FreshView* fresh = views_.fresh_of(view)) return fresh->running();
  CurrentView* current = views_.current_of(view);
  return current && current->running();
}

void Display::hung(ViewId view, const std::string& why) {
  // The spare needs no branch: a view of that kind is put under the watch only once it serves as
  // the current one.
  if (view == kPageView)
    end_page(why, on_ ? StartMode::Recover : StartMode::Normal);
  else if (FreshView* fresh = views_.fresh_of(view))
    fresh->end(why);
  else if (CurrentView* current = views_.current_of(view))
    current->end(why);
}

// ---- renewal ----------------------------------------------------------------------------------

bool Display::start_renewal(const std::string& why, Answer* answer) {
  CurrentView* current = views_.current();
  if (!on_ || !current || views_.fresh() || current->down() || configured().empty()) return false;
  // The renewal starting now also stands for one that was waiting for a load to end; left in
  // place, it would renew the view a second time.
  current->forget_renewal();
  FreshView& fresh = views_.make_fresh(why, configured());
  if (answer) fresh.add(std::move(*answer));
  return true;
}

void Display::ready(ViewId view) {
  const FreshView* fresh = views_.fresh_of(view);
  // The view may have been dropped or promoted before it became ready.
  if (!fresh) return;
  if (rotation_.loading_next()) {
    rotation_.next_ready();
    return;
  }
  // Both are copied before swap(), which destroys the state that `fresh` points to.
  const std::string why = fresh->why();
  const std::uint64_t old_kib = fresh->old_kib();
  std::vector<Answer> answers = views_.swap();
  told_.clear();
  ++status_.renewals;
  status_.renewed = clock_->wall();
  status_.loaded = status_.renewed;
  status_.failure.clear();
  status_changed();
  // The id is still good after the swap, as the fresh view lives on as the current one. The size
  // comes later, so the callback holds copies and asks self_ first.
  platform_.measure(view, [self = self_, why, old_kib](std::uint64_t kib) {
    if (!*self) return;
    auto mib = [](std::uint64_t k) {
      // Rounds to the nearest MiB: 1535 KiB gives 2047 / 1024 = 1, and 1536 KiB gives 2048 / 1024
      // = 2. Zero means that no size was known, as when there was no measurement of the old view.
      return k ? std::to_string((k + 512) / 1024) + " MiB" : std::string("an unknown size");
    };
    (*self)->log_ << "vellmark: the content view was renewed (" << why << "): its web process held " << mib(old_kib)
                  << ", the fresh one holds " << mib(kib) << std::endl;
  });
  answer_all(answers, shown_outcome());
}

void Display::unready(ViewId view, const std::string& why, const Json& outcome) {
  if (!views_.fresh_of(view)) return;
  if (rotation_.loading_next()) {
    rotation_.next_failed(outcome);
    return;
  }
  log_ << "vellmark: the content view could not be renewed: " << why << "; the old one stays" << std::endl;
  // Set before the answers run in drop_fresh(): a tick that comes straight back must find renewals
  // already held off.
  renew_not_before_ = clock_->now() + kRenewRetry;
  views_.drop_fresh(outcome);
}

// ---- Escape -----------------------------------------------------------------------------------

void Display::escape_pressed() {
  // Until the reload no page can take the press: it decides how the page comes back instead.
  if (page_.down()) {
    // A page that is down cannot report the switch itself, so the content is taken away here
    // without waiting for page_display().
    if (page_.escape_while_down() && on_) switch_off();
    return;
  }
  escape_.send();
}

// ---- the page's own errors -------------------------------------------------------------------

ViewId Display::page_errors_view() const { return on_ ? views_.current_view() : kPageView; }

void Display::content_page_error(ViewId view, std::string text) {
  bool logged = false;
  const std::string line = page_error_text(text);
  // False when the status has nothing new to tell, which spares the listener a call.
  if (!page_errors_.add(view, page_errors_view(), line, logged)) return;
  if (logged) {
    const std::string& uri = views_.current()->uri();
    // The address is empty for a view just made for a first load, or after its process went; the
    // configured one names the page then.
    log_ << "vellmark: the page " << (uri.empty() ? configured() : uri) << " has a script error: " << line << std::endl;
  }
  status_changed();
}

void Display::content_page_errors_untold(ViewId view, unsigned count) {
  // These errors come as a bare number without their texts, so they change the status but add no
  // line to the log.
  if (page_errors_.add_untold(view, page_errors_view(), count)) status_changed();
}

}  // namespace vd::shell
