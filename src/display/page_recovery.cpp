#include "display/page_recovery.hpp"

#include <ostream>
#include <utility>

namespace vd::shell {

PageRecovery::PageRecovery(std::shared_ptr<Clock> clock, std::ostream& log, DisplayPlatform& platform)
    : log_(log), platform_(platform), process_(std::move(clock)) {}

void PageRecovery::start() {
  process_.started();
  platform_.load_page(StartMode::Normal);
}

void PageRecovery::end(const std::string& why, StartMode mode) {
  // Between an end and its reload there is no process to end: the reload comes up as asked.
  if (process_.down()) {
    reload_mode_ = mode;
    return;
  }
  if (process_.ending()) {
    if (mode == StartMode::Off) next_mode_ = mode;
    return;
  }
  next_mode_ = mode;
  process_.end(why);
  platform_.end_web_process(kPageView);
}

void PageRecovery::ended(const std::string& why, bool on) {
  const std::string told = process_.why_ended(why);
  reload_mode_ = next_mode_.value_or(on ? StartMode::Recover : StartMode::Normal);
  next_mode_.reset();
  const auto pause = process_.ended([this] { platform_.load_page(reload_mode_); });
  log_ << "vellmark: the web process " << told << "; the display page is loaded again in " << seconds_text(pause)
       << " s"
       << (reload_mode_ == StartMode::Recover ? ", switched on"
           : reload_mode_ == StartMode::Off   ? ", switched off"
                                              : "")
       << std::endl;
}

void PageRecovery::strayed(bool on) {
  // While its process is down the reload that brings it back is due anyway.
  if (process_.down()) return;
  platform_.load_page(on ? StartMode::Recover : StartMode::Normal);
}

bool PageRecovery::escape_while_down() {
  reload_mode_ = reload_mode_ == StartMode::Recover ? StartMode::Off : StartMode::Recover;
  return reload_mode_ == StartMode::Off;
}

}  // namespace vd::shell
