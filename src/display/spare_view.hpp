#pragma once

#include <string>

#include "display/content_host.hpp"

namespace vd::shell {

// A content view made ready before the display page asks for one, so that its web process starts
// beside the display page's and not after it: warmed on an empty document, or loading the address the
// settings switch the display on with (loading ahead). The first load takes it over.
class SpareView final : public ContentViewState {
 public:
  // To be warmed, or to load `ahead` when it is not empty.
  SpareView(ViewId view, std::string ahead);
  // Warms it or starts its load. Apart from the making, since the platform tells the load's first events
  // (its address) while the load is asked for, and they must find this view's state where it is kept.
  void start(DisplayPlatform& platform);

  // The address it loads ahead; empty when warmed only.
  const std::string& ahead() const { return ahead_; }
  // What its load ahead has got so far.
  bool has_committed() const { return committed_; }
  bool has_finished() const { return finished_; }
  // Whether a first load of `configured` is the one it has under way or done.
  bool holds(const std::string& configured) const { return !ahead_.empty() && ahead_ == configured && !failed_; }
  // Whether its view may serve another load: nothing of its own is still under way there, which would
  // end as cancelled in the new load's name.
  bool idle() const { return ahead_.empty() || finished_ || failed_; }

  // Only a load ahead is followed; a server error counts as its failure, and the page's own load asks
  // again.
  void address(std::string uri) override;
  bool response(int status) override;
  void committed() override;
  void finished() override;
  void failed(LoadFailure failure) override;
  void strayed() override;

 private:
  const std::string ahead_;
  bool committed_ = false;
  bool finished_ = false;
  bool failed_ = false;
};

}  // namespace vd::shell
