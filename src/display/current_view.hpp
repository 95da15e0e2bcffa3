#pragma once

#include <optional>
#include <string>
#include <vector>

#include "display/content_host.hpp"
#include "display/growth_watch.hpp"
#include "display/process_recovery.hpp"

namespace vd::shell {

// The content view that shows the configured page, or is on its way to: its loads, the reveal after its
// first one, its failures and its web process's restarts. Made anew for each view.
class CurrentView final : public ContentViewState {
 public:
  // What the view already holds: `uri`, shown or not, and whether its document came from a load of ours.
  CurrentView(ContentHost& host, ViewId view, std::string uri, bool shown, bool ours);

  // Something of it has been drawn since it was made.
  bool shown() const { return shown_; }
  bool loading() const { return load_.has_value(); }
  // Its web process is down until its reload.
  bool down() const { return process_.down(); }
  // Neither down nor being ended: a process to watch.
  bool running() const { return process_.running(); }
  Clock::TimePoint born() const { return born_; }
  const Growth& growth() const { return growth_; }
  void grown(Growth growth) { growth_ = growth; }
  // A renewal asked for while a load of its own was under way, asked again once that load ends.
  bool renewal_waits() const { return !renew_after_load_.empty(); }
  void renew_after_load(std::string why) { renew_after_load_ = std::move(why); }
  void forget_renewal() { renew_after_load_.clear(); }

  // A tick joins what is under way: the load, or the reload after a restart. False when nothing is.
  bool join(Answer& answer);
  // Loads the configured address anew, for `answers`.
  void load(std::vector<Answer> answers = {});
  // The first load is one a view made ready had under way or done, `committed` and `finished` so far.
  void adopt(std::vector<Answer> answers, bool committed, bool finished);
  // The load of a view loaded unseen, which takes this view's place before it was ready: `revealing`
  // when it had drawn already.
  void take_over(ContentLoad load, bool revealing);
  // What waits for it, the load under way dropped (and stopped, with `stop`).
  std::vector<Answer> drop_load(bool stop);

  // Ends its web process for `why`, unless it is down or being ended.
  void end(const std::string& why);
  // Its web process ended (`why` empty when on purpose): it comes back after a pause.
  void gone(const std::string& why);

  void started() override;
  bool response(int status) override;
  void committed() override;
  void finished() override;
  void failed(LoadFailure failure) override;
  void strayed() override;

 private:
  void start_load();
  void timed_out();
  void finish_load(const Json& outcome);
  void load_shown();
  void reveal();

  ContentHost& host_;
  bool shown_;
  // Its document came from a load of ours, not from a navigation of the page's own (a form it sent by
  // POST, say, which a reload would send again).
  bool ours_;
  bool navigating_ = false;  // a navigation of the page's own is under way
  std::optional<ContentLoad> load_;
  std::vector<Answer> waiting_;  // ticks that came while its process was down
  std::unique_ptr<Clock::Timer> reveal_;
  ProcessRecovery process_;
  Clock::TimePoint born_;
  Growth growth_;
  std::string renew_after_load_;
};

}  // namespace vd::shell
