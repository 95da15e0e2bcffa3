/*
 * Makes, hands over and ends content views. A view's id can outlive its state object: a spare or
 * fresh view that takes over as the current one keeps its id, and with it its web process, inside
 * a new CurrentView. Current and fresh views are put under the hang watch when they are made and
 * leave it in end(); a spare is not watched. swap() and promote() need both a fresh and a current
 * view, while make_current() expects no current one, since it would replace the state without
 * ending its view.
 */
#include "display/content_views.hpp"

#include <utility>

namespace vd::shell {

ContentViews::ContentViews(ContentHost& host, HangWatch& hang) : host_(host), hang_(hang) {}

ContentViews::~ContentViews() = default;

ContentViewState* ContentViews::find(ViewId view) {
  if (view == kPageView) return nullptr;
  for (ContentViewState* state :
       {static_cast<ContentViewState*>(spare_.get()), static_cast<ContentViewState*>(current_.get()),
        static_cast<ContentViewState*>(fresh_.get())}) {
    if (state && state->view() == view) return state;
  }
  return nullptr;
}

void ContentViews::make_spare(std::string ahead) {
  spare_ = std::make_unique<SpareView>(host_.platform().create_content_view(), std::move(ahead));
  spare_->start(host_.platform());
}

void ContentViews::keep_spare(std::chrono::milliseconds kept) {
  if (spare_) spare_timer_ = host_.clock()->after(kept, [this] { drop_spare(); });
}

void ContentViews::drop_spare() {
  spare_timer_.reset();
  // The exchange empties spare_ before the platform is called, so whatever that call sets off
  // finds no spare left.
  if (spare_) host_.platform().destroy_content_view(std::exchange(spare_, nullptr)->view());
}

ViewId ContentViews::take_view() {
  if (!spare_) return host_.platform().create_content_view();
  spare_timer_.reset();
  const std::unique_ptr<SpareView> spare = std::move(spare_);
  if (spare->idle()) return spare->view();
  host_.platform().destroy_content_view(spare->view());
  return host_.platform().create_content_view();
}

CurrentView& ContentViews::make_current(std::vector<Answer> answers) {
  // The page asks for what was loaded ahead: that load is this one, in the view made ready.
  if (spare_ && spare_->holds(host_.configured())) {
    spare_timer_.reset();
    const std::unique_ptr<SpareView> spare = std::move(spare_);
    // has_committed() stands for `ours`: until the commit the view holds no document of our load
    // that could be reloaded.
    current_ = std::make_unique<CurrentView>(host_, spare->view(), spare->uri(), false, spare->has_committed());
    hang_.watch(current_->view());
    // A finished load goes straight to the short pause before the reveal, a committed one waits
    // kShownAfterCommit at most, and any other gets a full kLoadTimeout from now.
    current_->adopt(std::move(answers), spare->has_committed(), spare->has_finished());
    return *current_;
  }
  current_ = std::make_unique<CurrentView>(host_, take_view(), std::string(), false, false);
  hang_.watch(current_->view());
  current_->load(std::move(answers));
  return *current_;
}

void ContentViews::end(ViewId view) {
  hang_.forget(view);
  host_.platform().destroy_content_view(view);
}

std::vector<Answer> ContentViews::drop_current() {
  if (!current_) return {};
  const std::unique_ptr<CurrentView> current = std::move(current_);
  // No stop is asked for, as the view itself is destroyed next.
  std::vector<Answer> answers = current->drop_load(false);
  end(current->view());
  return answers;
}

FreshView& ContentViews::make_fresh(const std::string& why, const std::string& page,
                                    std::optional<std::uint64_t> elements) {
  const ViewId view = host_.platform().create_content_view();
  hang_.watch(view);
  fresh_ = std::make_unique<FreshView>(host_, view, why, current_ ? current_->growth().last_kib : 0, page, elements);
  fresh_->start();
  return *fresh_;
}

void ContentViews::drop_fresh(const Json& outcome) {
  if (!fresh_) return;
  const std::unique_ptr<FreshView> fresh = std::move(fresh_);
  end(fresh->view());
  // Answered last: fresh_ is already empty, so an answer that leads to a new fresh view finds the
  // place free.
  std::vector<Answer> answers = fresh->take_load().answers;
  answer_all(answers, outcome);
}

std::vector<Answer> ContentViews::swap() {
  const std::unique_ptr<FreshView> fresh = std::move(fresh_);
  const std::unique_ptr<CurrentView> old = std::move(current_);
  std::vector<Answer> answers = fresh->take_load().answers;
  for (auto& answer : old->drop_load(false)) answers.push_back(std::move(answer));
  current_ = std::make_unique<CurrentView>(host_, fresh->view(), fresh->uri(), true, true);
  // Seen at once in the old view's place, in one step: never a frame without either.
  host_.cover(fresh->view());
  end(old->view());
  return answers;
}

void ContentViews::promote() {
  const std::unique_ptr<FreshView> fresh = std::move(fresh_);
  const std::unique_ptr<CurrentView> old = std::move(current_);
  // The fresh view may have drawn nothing yet, so the old one is uncovered now and the new one
  // covers later, in its own reveal.
  host_.uncover(old->view());
  end(old->view());
  ContentLoad load = fresh->take_load();
  // Ticks of both views now share one load and hear its one outcome. Stopping must stay off here,
  // because the old view is already destroyed.
  for (auto& answer : old->drop_load(false)) load.answers.push_back(std::move(answer));
  // The old view's end was asked for by its name: the fresh one is watched, and ended, as any other.
  current_ = std::make_unique<CurrentView>(host_, fresh->view(), fresh->uri(), false, load.committed);
  current_->take_over(std::move(load), fresh->revealing());
}

}  // namespace vd::shell
