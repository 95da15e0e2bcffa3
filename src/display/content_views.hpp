#pragma once

#include <chrono>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "display/content_host.hpp"
#include "display/current_view.hpp"
#include "display/fresh_view.hpp"
#include "display/hang_watch.hpp"
#include "display/spare_view.hpp"

namespace vd::shell {

// The content views of one window by what each is for: the one made ready at start, the current one
// (shown, or on its way to be), and a fresh one loading unseen to take its place. Each is one state
// object found by its view's id; a view that changes what it is for gets a new one. Views are made and
// ended here, and their processes watched for as long as they serve.
class ContentViews {
 public:
  ContentViews(ContentHost& host, HangWatch& hang);
  ~ContentViews();
  ContentViews(const ContentViews&) = delete;
  ContentViews& operator=(const ContentViews&) = delete;

  // The state of the content view `view`, whatever it is for; null for none.
  ContentViewState* find(ViewId view);
  SpareView* spare() const { return spare_.get(); }
  CurrentView* current() const { return current_.get(); }
  FreshView* fresh() const { return fresh_.get(); }
  // The view's state when the view is for that; null otherwise. For the events of its web process, which
  // each takes in its own way.
  bool spare_of(ViewId view) const { return spare_ && spare_->view() == view; }
  CurrentView* current_of(ViewId view) const { return current_ && current_->view() == view ? current_.get() : nullptr; }
  FreshView* fresh_of(ViewId view) const { return fresh_ && fresh_->view() == view ? fresh_.get() : nullptr; }
  ViewId current_view() const { return current_ ? current_->view() : kPageView; }

  // A view made ready, loading `ahead` unless it is empty.
  void make_spare(std::string ahead);
  // The view made ready goes `kept` from now unless a first load takes it.
  void keep_spare(std::chrono::milliseconds kept);
  void drop_spare();

  // The current view, made for a first load of the configured address (`answers`): the one made ready,
  // and its load ahead when that is the one.
  CurrentView& make_current(std::vector<Answer> answers);
  // The current view goes, with its process: what waited for it.
  std::vector<Answer> drop_current();

  // A fresh view starts loading `page`, for `why`; compared with `elements` when given (FreshView).
  FreshView& make_fresh(const std::string& why, const std::string& page,
                        std::optional<std::uint64_t> elements = std::nullopt);
  // The fresh view goes, with its process; what waited for it hears `outcome`.
  void drop_fresh(const Json& outcome);
  // The fresh view is ready: it becomes the current one, shown, and the old one goes. What waited for
  // either.
  std::vector<Answer> swap();
  // The current view's process went while a fresh one loads: the fresh one becomes the current one, its
  // load the current one's, not yet shown.
  void promote();

 private:
  ViewId take_view();
  void end(ViewId view);

  ContentHost& host_;
  HangWatch& hang_;
  std::unique_ptr<SpareView> spare_;
  std::unique_ptr<Clock::Timer> spare_timer_;
  std::unique_ptr<CurrentView> current_;
  std::unique_ptr<FreshView> fresh_;
};

}  // namespace vd::shell
