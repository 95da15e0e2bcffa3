/*
 * Takes a content view from an unseen load to the moment it can replace the shown one. Control
 * runs from start() through the platform's commit and finish events to loaded(), which asks for
 * one unseen reload, then to await_ready() and poll(), which compare element counts until the host
 * is told the view is ready. One deadline timer serves each stage in turn. A failure before the
 * first commit gives the view up, while later ones go on with the document already there.
 */
#include "display/fresh_view.hpp"

#include <utility>

#include "display/process_recovery.hpp"

namespace vd::shell {

// Nine tenths of the shown count is enough: against 200 elements, 180 pass (1800 >= 1800) and 179
// do not. A shown count of 0 lets the size test pass at once.
bool FreshView::ready_to_show(const Structure& fresh, std::uint64_t shown_elements, std::chrono::milliseconds quiet) {
  return fresh.known && fresh.since_change >= quiet && fresh.elements * 10 >= shown_elements * 9;
}

FreshView::FreshView(ContentHost& host, ViewId view, std::string why, std::uint64_t old_kib, std::string page,
                     std::optional<std::uint64_t> elements)
    : ContentViewState(view),
      host_(host),
      why_(std::move(why)),
      old_kib_(old_kib),
      page_(std::move(page)),
      compared_with_(elements) {}

void FreshView::start() {
  load_.deadline = host_.clock()->after(kLoadTimeout, [this] {
    host_.tell({LoadFailure::Kind::Timeout, 0, {}}, page_);
    host_.unready(view_, "it did not load within " + seconds_text(kLoadTimeout) + " s",
                  not_shown("timeout", 0, "no answer in " + seconds_text(kLoadTimeout) + " s"));
  });
  host_.platform().load(view_, page_, LoadWay::Fresh);
}

// Only the first reason is kept, and a second call returns false without ending the process again.
bool FreshView::end(const std::string& why) {
  if (!ending_.empty()) return false;
  ending_ = why;
  host_.platform().end_web_process(view_);
  return true;
}

std::string FreshView::why_ended(const std::string& why) const {
  if (!why.empty()) return why;
  return ending_.empty() ? "was ended" : ending_;
}

// Replaces the load timeout, so a page that commits but never finishes still moves on.
void FreshView::committed() {
  load_.committed = true;
  load_.deadline = host_.clock()->after(kShownAfterCommit, [this] { loaded(); });
}

void FreshView::finished() {
  if (load_.committed) loaded();
}

void FreshView::failed(LoadFailure failure) {
  // Past its commit, or in the reload after a first load that came: its document is there.
  if (load_.committed || revalidating_) {
    await_ready();
    return;
  }
  failure = load_.failure(std::move(failure));
  if (failure.kind == LoadFailure::Kind::Cancelled) {
    host_.unready(view_, "its load was cancelled", not_shown(failure));
    return;
  }
  const std::string told = host_.tell(failure, page_);
  host_.unready(view_, told, not_shown(failure));
}

void FreshView::strayed() {
  host_.unready(view_, "its page went where it may not", not_shown("failed", 0, "the fresh view went elsewhere"));
}

void FreshView::loaded() {
  if (readying_) return;
  if (revalidating_ || uri_ != page_) {
    await_ready();
    return;
  }
  // What the fresh load took from the cache is revalidated as after any fresh load, but unseen: a reload
  // of the shown view would show the page's splash again.
  revalidating_ = true;
  // Cleared so that finished() counts only after the reload's own commit; revalidating_ keeps a
  // failure from now on from discarding the view.
  load_.committed = false;
  load_.deadline = host_.clock()->after(kLoadTimeout, [this] { await_ready(); });
  host_.platform().load(view_, page_, LoadWay::Reload);
}

void FreshView::await_ready() {
  if (readying_) return;
  load_.deadline.reset();
  readying_ = true;
  // Caps the wait even if a web process never answers structure().
  ready_by_ = host_.clock()->after(kReadyMost, [this] { host_.ready(view_); });
  if (compared_with_) {
    shown_elements_ = *compared_with_;
    poll();
    return;
  }
  host_.platform().structure(host_.shown_view(), [this, alive = alive()](Structure shown) {
    if (alive.expired()) return;
    shown_elements_ = shown.known ? shown.elements : 0;
    poll();
  });
}

void FreshView::poll() {
  host_.platform().structure(view_, [this, alive = alive()](Structure found) {
    if (alive.expired() || reveal_) return;
    elements_ = found.known ? found.elements : 0;
    if (!found.known) {
      // Nothing to tell by: a moment to draw, as for a first load.
      reveal_ = host_.clock()->after(kDrawSettle, [this] { host_.ready(view_); });
      return;
    }
    if (ready_to_show(found, shown_elements_, host_.structure_quiet())) {
      host_.ready(view_);
      return;
    }
    // The next look is set only after an answer, so looks never overlap.
    poll_ = host_.clock()->after(kReadyPoll, [this] { poll(); });
  });
}

}  // namespace vd::shell
