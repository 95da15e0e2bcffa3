#include "display/shown_page_errors.hpp"

#include <utility>

namespace vd::shell {

void ShownPageErrors::follow(ViewId shown) {
  if (of_ == shown) return;
  of_ = shown;
  errors_.restart();
}

bool ShownPageErrors::new_document(ViewId view) { return view == of_ && view != kPageView && errors_.restart(); }

// Counted since the last load of the shown view's document: a load of ours or a navigation of the page's
// own that committed, or the view taking the screen (a renewal).
bool ShownPageErrors::counts(ViewId view, ViewId shown) {
  if (view == kPageView || view != shown) return false;
  follow(view);
  return true;
}

bool ShownPageErrors::add(ViewId view, ViewId shown, std::string line, bool& logged) {
  logged = false;
  if (!counts(view, shown)) return false;
  logged = errors_.add(std::move(line));
  return true;
}

bool ShownPageErrors::add_untold(ViewId view, ViewId shown, unsigned count) {
  if (!count || !counts(view, shown)) return false;
  errors_.add_untold(count);
  return true;
}

}  // namespace vd::shell
