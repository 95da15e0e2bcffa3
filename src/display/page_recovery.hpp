#pragma once

#include <iosfwd>
#include <memory>
#include <optional>
#include <string>

#include "display/display_platform.hpp"
#include "display/process_recovery.hpp"

namespace vd::shell {

// The display page's web process, kept alive: loaded again after a pause whenever it ends, coming up
// in the start mode that the display's state and the operator's presses meanwhile decide.
class PageRecovery {
 public:
  PageRecovery(std::shared_ptr<Clock> clock, std::ostream& log, DisplayPlatform& platform);

  // The window is open: the page is loaded.
  void start();
  // No web process runs the page until its reload.
  bool down() const { return process_.down(); }
  // Neither down nor being ended.
  bool running() const { return process_.running(); }

  // Ends its process for `why`; it comes back as `mode` says.
  void end(const std::string& why, StartMode mode);
  // Its process ended (`why` empty when ended on purpose) while the display was `on`.
  void ended(const std::string& why, bool on);
  // The view holds something else than the page: loaded again as the display is.
  void strayed(bool on);
  // An Escape press while it is down decides how it comes back: on becomes off, off becomes on. True
  // when it now comes back off.
  bool escape_while_down();

 private:
  std::ostream& log_;
  DisplayPlatform& platform_;
  ProcessRecovery process_;
  StartMode reload_mode_ = StartMode::Normal;
  std::optional<StartMode> next_mode_;  // the start mode after an end we caused
};

}  // namespace vd::shell
