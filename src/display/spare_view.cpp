/*
 * Follows the load of an address ahead through three flags, which tell whether a first load can
 * take it over. A view that is only warmed has an empty ahead_, and its events leave all three
 * unset.
 */
#include "display/spare_view.hpp"

#include <utility>

namespace vd::shell {

SpareView::SpareView(ViewId view, std::string ahead) : ContentViewState(view), ahead_(std::move(ahead)) {}

void SpareView::start(DisplayPlatform& platform) {
  if (ahead_.empty())
    platform.warm(view_);
  else
    platform.load(view_, ahead_, LoadWay::Fresh);
}

void SpareView::address(std::string uri) {
  if (!ahead_.empty()) uri_ = std::move(uri);
}

bool SpareView::response(int status) {
  // Before the commit a 503 fails the load, while a 404 passes as a page.
  if (ahead_.empty() || committed_ || status < 500) return true;
  failed_ = true;
  return false;
}

// A load that has already failed stays uncommitted, which also keeps finished() from marking it
// done.
void SpareView::committed() { committed_ = !ahead_.empty() && !failed_; }

void SpareView::finished() { finished_ = committed_; }

// Past the commit the document is there, as for a load of the page's.
void SpareView::failed(LoadFailure) {
  if (ahead_.empty()) return;
  if (committed_)
    finished_ = true;
  else
    failed_ = true;
}

void SpareView::strayed() { failed_ = !ahead_.empty(); }

}  // namespace vd::shell
