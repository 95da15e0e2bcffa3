#pragma once

#include <iosfwd>
#include <memory>
#include <string>
#include <string_view>

#include "base/json.hpp"
#include "display/display.hpp"
#include "display/notify.hpp"
#include "display/screen_power.hpp"
#include "sys/clock.hpp"

// What is told of a display to the service manager and to monitoring agents.
namespace vd::shell {

// The manager's STATUS= text, shown by `systemctl --user status`: "starting", "off",
// "on: https://dash.example/ loaded 12:03:04", ..., with "; screen off by DPMS" while the screen's
// output sleeps. Times are the local time of day.
std::string status_text(const DisplayStatus& status, const ScreenState& screen = {});

// The status file's content: on or off, the address, the last good load (UTC, ISO 8601), the last
// failure, the web processes brought back, the renewals, the page's own script errors since its last
// load and the last one's text, the screen on or off and the way it went off, the version and the process.
Json status_json(const DisplayStatus& status, std::string_view version, long pid, const ScreenState& screen = {});

// $XDG_RUNTIME_DIR/<identifier>/status.json; empty without XDG_RUNTIME_DIR.
std::string status_file_path(std::string_view identifier);

// The way a status file left by another process says the screen went off by, or empty: a run that
// ended without waking the screen, so that the next one comes up with it on.
std::string screen_left_off(const std::string& file, long pid);

// Tells the manager and the status file what one display shows, at every change: READY=1 once its page
// has loaded, STATUS= when the text changes, and the file replaced atomically. Sends WATCHDOG=1 from
// the clock's loop at half the manager's interval, so that a loop that hangs is noticed. Main thread.
class Health {
 public:
  // `notifier` (null: nothing is sent) outlives this; an empty `file` keeps no file.
  Health(std::shared_ptr<Clock> clock, Notifier* notifier, std::string file, std::string version, std::ostream& log);
  ~Health();
  Health(const Health&) = delete;
  Health& operator=(const Health&) = delete;

  void update(const DisplayStatus& status);
  // The screen's output slept or woke.
  void screen(const ScreenState& screen);
  // The program ends as asked: the manager hears that it stops, and the file goes with it.
  void stop();

 private:
  void beat();
  void write(const DisplayStatus& status);

  std::shared_ptr<Clock> clock_;
  Notifier* notifier_;
  std::string file_;
  std::string version_;
  std::ostream& log_;
  DisplayStatus status_;
  ScreenState screen_;
  std::chrono::milliseconds beat_every_{0};
  std::unique_ptr<Clock::Timer> beat_timer_;
  bool ready_told_ = false;
  std::string status_told_;
  std::string write_failure_told_;
  bool stopped_ = false;
};

}  // namespace vd::shell
