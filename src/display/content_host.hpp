#pragma once

#include <chrono>
#include <iosfwd>
#include <memory>
#include <string>
#include <vector>

#include "display/display_platform.hpp"
#include "display/load_outcome.hpp"
#include "sys/clock.hpp"

namespace vd::shell {

// A committed load that never finishes (a page that keeps loading) counts as shown after this.
inline constexpr std::chrono::milliseconds kShownAfterCommit{5000};
// After its first load has finished, a content view gets this long to draw before it covers the display
// page, so that nothing but the page is ever seen.
inline constexpr std::chrono::milliseconds kDrawSettle{250};
// A view loaded unseen is ready once its document's count of elements has held (within a fiftieth) this long.
inline constexpr std::chrono::milliseconds kStructureQuiet{1000};

// What the content views ask of the display they belong to. Any call may end the view that makes it.
class ContentHost {
 public:
  virtual DisplayPlatform& platform() = 0;
  virtual const std::shared_ptr<Clock>& clock() = 0;
  virtual std::ostream& log() = 0;
  // The address of the page the current view shows: the one the display page asked for, or of several,
  // the one whose turn it is.
  virtual const std::string& configured() const = 0;
  virtual bool on() const = 0;
  // The view is seen in the window, in one step.
  virtual void cover(ViewId view) = 0;
  // The view is no longer seen, if it was: the display page is.
  virtual void uncover(ViewId view) = 0;
  // A load of the configured page came to the screen.
  virtual void loaded() = 0;
  // Tells a failure of `page`, once until a page is shown again or the reason changes; the text told.
  virtual std::string tell(const LoadFailure& failure, const std::string& page) = 0;
  // The configured page came: a failure like the last is news again.
  virtual void failure_over() = 0;
  // A content view's web process ended and comes back; told on the status.
  virtual void restarted() = 0;

  // For the view shown.
  // Asks a fresh view to take the shown one's place; false when none can start now.
  virtual bool renew(const std::string& why) = 0;

  // For a view loaded unseen.
  // The view shown, whose page the unseen one is compared with.
  virtual ViewId shown_view() const = 0;
  // How long its document's count of elements must hold before it is ready.
  virtual std::chrono::milliseconds structure_quiet() const { return kStructureQuiet; }
  // The unseen view is ready to take the shown one's place.
  virtual void ready(ViewId view) = 0;
  // It did not load: it goes, its answers get `outcome`.
  virtual void unready(ViewId view, const std::string& why, const Json& outcome) = 0;

 protected:
  ~ContentHost() = default;
};

// One load of the configured address in a content view, and who waits for it.
struct ContentLoad {
  std::vector<Answer> answers;
  LoadWay way = LoadWay::Fresh;
  bool committed = false;
  int refused_status = 0;  // a 5xx kept from the screen
  std::unique_ptr<Clock::Timer> deadline;

  // Whether a response of its top-level document may replace what is shown: a server error would
  // replace the page on screen with its error page, and counts as the load's failure.
  bool take_response(int status) {
    if (committed || status < 500) return true;
    refused_status = status;
    return false;
  }
  // What failed, a server error kept back told as such.
  LoadFailure failure(LoadFailure told) const {
    if (refused_status) return {LoadFailure::Kind::Http, refused_status, {}};
    return told;
  }
};

// One content view and what it is for, made anew for each view; the display finds it by its view's id
// and hands it that view's events.
class ContentViewState {
 public:
  explicit ContentViewState(ViewId view) : view_(view) {}
  virtual ~ContentViewState() = default;
  ContentViewState(const ContentViewState&) = delete;
  ContentViewState& operator=(const ContentViewState&) = delete;

  ViewId view() const { return view_; }
  // Its current address.
  const std::string& uri() const { return uri_; }

  virtual void address(std::string uri) { uri_ = std::move(uri); }
  // A load of its top-level document started (ours, or the page's own).
  virtual void started() {}
  // Whether a response of its top-level document may replace what it shows.
  virtual bool response(int status) = 0;
  virtual void committed() = 0;
  virtual void finished() = 0;
  virtual void failed(LoadFailure failure) = 0;
  // Its document went where it may not and was stopped.
  virtual void strayed() = 0;

 protected:
  // Lets a callback tell whether the state it was handed by is still there.
  std::weak_ptr<bool> alive() const { return alive_; }

  const ViewId view_;
  std::string uri_;

 private:
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

}  // namespace vd::shell
