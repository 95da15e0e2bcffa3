#include "display/current_view.hpp"

#include <ostream>
#include <utility>

#include "config/url.hpp"

namespace vd::shell {

CurrentView::CurrentView(ContentHost& host, ViewId view, std::string uri, bool shown, bool ours)
    : ContentViewState(view),
      host_(host),
      shown_(shown),
      ours_(ours),
      process_(host.clock()),
      born_(host.clock()->now()) {
  uri_ = std::move(uri);
}

bool CurrentView::join(Answer& answer) {
  // While its process is down the view comes back with a load of its own; a tick meanwhile waits for it.
  if (down()) {
    waiting_.push_back(std::move(answer));
    return true;
  }
  // A load still under way is this tick's too: a slow server is not asked again and again.
  if (load_) {
    load_->answers.push_back(std::move(answer));
    return true;
  }
  return false;
}

void CurrentView::load(std::vector<Answer> answers) {
  load_.emplace().answers = std::move(answers);
  start_load();
}

void CurrentView::adopt(std::vector<Answer> answers, bool committed, bool finished) {
  ContentLoad& load = load_.emplace();
  load.answers = std::move(answers);
  load.committed = committed;
  if (finished) {
    load_shown();
  } else if (committed) {
    load.deadline = host_.clock()->after(kShownAfterCommit, [this] { load_shown(); });
  } else {
    load.deadline = host_.clock()->after(kLoadTimeout, [this] { timed_out(); });
  }
}

void CurrentView::take_over(ContentLoad load, bool revealing) {
  load_ = std::move(load);
  // Its timers were the unseen view's: they start over as this view's own.
  if (!load_->committed) {
    load_->deadline = host_.clock()->after(kLoadTimeout, [this] { timed_out(); });
  } else {
    load_->deadline = host_.clock()->after(kShownAfterCommit, [this] { load_shown(); });
    if (revealing) load_shown();
  }
}

std::vector<Answer> CurrentView::drop_load(bool stop) {
  std::vector<Answer> answers = std::exchange(waiting_, {});
  if (!load_) return answers;
  for (auto& answer : load_->answers) answers.push_back(std::move(answer));
  load_.reset();
  if (stop) host_.platform().stop_loading(view_);
  return answers;
}

void CurrentView::start_load() {
  // A reload repeats how the document was got: only one of ours is reloaded, and only when no
  // navigation of the page's own is under way, which the reload would otherwise repeat instead.
  const std::string& configured = host_.configured();
  LoadWay& way = load_->way;
  way = LoadWay::Fresh;
  if (ours_ && !navigating_) {
    if (uri_ == configured)
      way = LoadWay::Reload;
    else if (config::same_origin(uri_, configured))
      way = LoadWay::ResetAddress;
  }
  load_->deadline = host_.clock()->after(kLoadTimeout, [this] { timed_out(); });
  host_.platform().load(view_, configured, way);
}

void CurrentView::timed_out() {
  host_.tell({LoadFailure::Kind::Timeout, 0, {}}, host_.configured());
  const auto alive = this->alive();
  finish_load(not_shown("timeout", 0, "no answer in " + seconds_text(kLoadTimeout) + " s"));
  if (!alive.expired()) host_.platform().stop_loading(view_);
}

void CurrentView::finish_load(const Json& outcome) {
  if (!load_) return;
  std::vector<Answer> answers = std::move(load_->answers);
  const bool shown = outcome["shown"].get<bool>();
  const bool fresh = load_->way == LoadWay::Fresh && shown;
  load_.reset();
  const auto alive = this->alive();
  if (shown) host_.loaded();
  answer_all(answers, outcome);
  if (alive.expired()) return;
  // The fresh view's own load stands for the revalidation below.
  const std::string renew = std::exchange(renew_after_load_, {});
  if (shown && !renew.empty() && host_.renew(renew)) return;
  // A fresh load asked the server for the document, but took its scripts, styles and images from the
  // cache where the cache thought them fresh: a reload straight after revalidates them, unseen.
  if (fresh && uri_ == host_.configured() && host_.on()) load();
}

void CurrentView::load_shown() {
  if (!load_) return;
  load_->deadline.reset();
  host_.failure_over();
  if (shown_) {
    finish_load(shown_outcome());
    return;
  }
  if (!reveal_) reveal_ = host_.clock()->after(kDrawSettle, [this] { reveal(); });
}

void CurrentView::reveal() {
  reveal_.reset();
  shown_ = true;
  host_.cover(view_);
  finish_load(shown_outcome());
}

void CurrentView::end(const std::string& why) {
  if (process_.end(why)) host_.platform().end_web_process(view_);
}

void CurrentView::gone(const std::string& why) {
  const std::string told = process_.why_ended(why);
  if (down()) return;
  const auto pause = process_.ended([this] { load(std::exchange(waiting_, {})); });
  host_.log() << "vellmark: the web process of the page " << host_.configured() << " " << told
              << "; it is loaded again in " << seconds_text(pause) << " s" << std::endl;
  reveal_.reset();
  shown_ = false;
  // Nothing of its document is left: it comes back with a fresh load, not a reload.
  uri_.clear();
  ours_ = false;
  navigating_ = false;
  host_.uncover(view_);
  if (load_) {
    for (auto& answer : load_->answers) waiting_.push_back(std::move(answer));
    load_.reset();
  }
  host_.restarted();
}

void CurrentView::started() {
  if (!load_) navigating_ = true;
}

bool CurrentView::response(int status) { return !load_ || load_->take_response(status); }

void CurrentView::committed() {
  ours_ = load_.has_value();
  navigating_ = false;
  if (!load_) return;
  load_->committed = true;
  load_->deadline = host_.clock()->after(kShownAfterCommit, [this] { load_shown(); });
}

void CurrentView::finished() {
  if (load_ && load_->committed) load_shown();
}

void CurrentView::failed(LoadFailure failure) {
  navigating_ = false;
  if (!load_) return;
  // Past the commit the new document is there; what failed since is its own business.
  if (load_->committed) {
    load_shown();
    return;
  }
  failure = load_->failure(std::move(failure));
  if (failure.kind != LoadFailure::Kind::Cancelled) host_.tell(failure, host_.configured());
  finish_load(not_shown(failure));
}

void CurrentView::strayed() {
  // Its document is gone: the configured page comes back at once rather than at the next tick.
  if (!load_ && !down()) load();
}

}  // namespace vd::shell
