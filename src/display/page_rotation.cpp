#include "display/page_rotation.hpp"

#include <algorithm>
#include <utility>

namespace vd::shell {

using std::chrono::milliseconds;

namespace {

// A failure's answer names the page that failed: the display page shows it while nothing is shown.
Json naming(Json outcome, const std::string& page) {
  if (outcome.contains("reason") && outcome["reason"].is_object()) outcome["reason"]["address"] = page;
  return outcome;
}

}  // namespace

PageRotation::PageRotation(ContentViews& views, std::shared_ptr<Clock> clock, Hooks hooks)
    : views_(views), clock_(std::move(clock)), hooks_(std::move(hooks)) {}

bool PageRotation::set(std::string_view url) {
  if (!turn_.set(url)) return false;
  shown_ = turn_.current();
  begun_ = false;
  return true;
}

void PageRotation::stop(const Json& outcome) {
  ahead_.reset();
  failed_.reset();
  tick_waiting_ = false;
  begun_ = false;
  if (next_ == Next::None) return;
  next_ = Next::None;
  views_.drop_fresh(outcome);
}

void PageRotation::tick(Answer answer, milliseconds period) {
  plan(period);
  CurrentView* current = views_.current();
  // Nothing of this list on screen yet: its page loads in the current view, as one address's does.
  if (!begun_ || !current || !current->shown()) {
    if (current && current->join(answer)) return;
    if (begun_) {
      turn_.advance();
      shown_ = turn_.current();
      hooks_.shown(shown_);
    }
    begun_ = true;
    stop_next_only();
    std::vector<Answer> answers;
    answers.push_back([answer = std::move(answer), page = shown_](Json outcome) { answer(naming(outcome, page)); });
    hooks_.load_current(std::move(answers));
    return;
  }
  if (next_ != Next::None) {
    views_.fresh()->add(std::move(answer));
    if (next_ == Next::Ready)
      show_next();
    else
      tick_waiting_ = true;
    return;
  }
  if (failed_) {
    const Json outcome = *std::exchange(failed_, std::nullopt);
    answer(outcome);
    skip();
    return;
  }
  // A renewal of the shown page under way: the next page, in a fresh view of its own, takes its place.
  views_.drop_fresh(not_shown("superseded"));
  load_next();
  views_.fresh()->add(std::move(answer));
  tick_waiting_ = true;
}

void PageRotation::next_now() {
  if (!several()) return;
  tick([](Json) {}, milliseconds(0));
}

void PageRotation::stop_next_only() {
  if (next_ == Next::None) return;
  next_ = Next::None;
  tick_waiting_ = false;
  views_.drop_fresh(not_shown("superseded"));
}

void PageRotation::load_next() {
  const std::string& page = turn_.next();
  views_.make_fresh("the next page", page, turn_.elements_of(page));
  next_ = Next::Loading;
  tick_waiting_ = false;
}

void PageRotation::next_ready() {
  next_ = Next::Ready;
  if (tick_waiting_) show_next();
}

void PageRotation::show_next() {
  FreshView* fresh = views_.fresh();
  turn_.shown_with(fresh->page(), fresh->elements());
  turn_.advance();
  shown_ = fresh->page();
  next_ = Next::None;
  tick_waiting_ = false;
  std::vector<Answer> answers = views_.swap();
  hooks_.shown(shown_);
  answer_all(answers, shown_outcome());
}

void PageRotation::next_failed(const Json& told) {
  const Json outcome = naming(told, views_.fresh()->page());
  next_ = Next::None;
  views_.drop_fresh(outcome);
  if (std::exchange(tick_waiting_, false))
    skip();
  else
    failed_ = outcome;
}

void PageRotation::current_gone() { stop_next_only(); }

// The failed page has had its turn: the one after it is next.
void PageRotation::skip() { turn_.advance(); }

void PageRotation::plan(milliseconds period) {
  ahead_.reset();
  if (period <= milliseconds(0)) return;
  ahead_ = clock_->after(period - PageTurn::lead(period), [this] {
    ahead_.reset();
    if (next_ == Next::None && !failed_ && begun_ && hooks_.may_load_next()) {
      views_.drop_fresh(not_shown("superseded"));
      load_next();
    }
  });
}

}  // namespace vd::shell
