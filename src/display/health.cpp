/*
 * Reports one display's state to the service manager and to a JSON status file. Changes meet in
 * update(): it writes the file, then sends READY=1 and the status text if they are news; screen()
 * passes the last status through it again. Apart from that, a timer that re-arms itself sends the
 * watchdog beats. stop() ends both for good. A later run can read a file left behind through
 * screen_left_off().
 */
#include "display/health.hpp"

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <fstream>
#include <ostream>
#include <sstream>
#include <utility>

#include "sys/safe_file.hpp"

namespace vd::shell {

namespace {

// The result must fit in 64 bytes with its terminator: strftime returns 0 for a longer one, which
// gives an empty string. The ISO format used below takes 20 characters.
std::string formatted(std::chrono::system_clock::time_point at, const char* format, bool utc) {
  const std::time_t seconds = std::chrono::system_clock::to_time_t(at);
  std::tm parts{};
  if (utc)
    gmtime_r(&seconds, &parts);
  else
    localtime_r(&seconds, &parts);
  char text[64];
  const std::size_t size = std::strftime(text, sizeof text, format, &parts);
  return std::string(text, size);
}

}  // namespace

namespace {

std::string display_text(const DisplayStatus& status) {
  if (!status.ready) return "starting";
  if (!status.on) return "off";
  if (status.address.empty()) return "on";
  std::string text = "on: " + status.address;
  // With the failure "timed out", a display that has loaded nothing reads "on: ADDRESS timed out",
  // and one with a page reads "on: ADDRESS loaded 12:03:04; since then it timed out".
  if (status.loaded) {
    text += " loaded " + formatted(*status.loaded, "%H:%M:%S", false);
    // The page on screen stays; what became of the loads since is said after it.
    if (!status.failure.empty()) text += "; since then it " + status.failure;
  } else if (!status.failure.empty()) {
    text += " " + status.failure;
  } else {
    text += " loading";
  }
  return text;
}

}  // namespace

std::string status_text(const DisplayStatus& status, const ScreenState& screen) {
  std::string text = display_text(status);
  if (screen.off) text += "; screen off by " + screen.way;
  return text;
}

Json status_json(const DisplayStatus& status, std::string_view version, long pid, const ScreenState& screen) {
  // Keys are never left out of the object: an empty text or a missing time becomes null.
  auto text_or_null = [](const std::string& text) { return text.empty() ? Json(nullptr) : Json(text); };
  return {
      {"ready", status.ready},
      {"on", status.on},
      {"address", text_or_null(status.address)},
      {"pages", status.pages},
      {"loaded", status.loaded ? Json(formatted(*status.loaded, "%Y-%m-%dT%H:%M:%SZ", true)) : Json(nullptr)},
      {"failure", text_or_null(status.failure)},
      {"restarts", status.restarts},
      {"renewals", status.renewals},
      {"renewed", status.renewed ? Json(formatted(*status.renewed, "%Y-%m-%dT%H:%M:%SZ", true)) : Json(nullptr)},
      {"page_errors", status.page_errors},
      {"last_page_error", text_or_null(status.last_page_error)},
      {"screen", screen.off ? "off" : "on"},
      {"screen_way", screen.off ? Json(screen.way) : Json(nullptr)},
      {"version", std::string(version)},
      {"pid", pid},
  };
}

std::string status_file_path(std::string_view identifier) {
  const char* runtime = std::getenv("XDG_RUNTIME_DIR");
  // A relative path would depend on the working directory, so it counts as unset. Health and
  // screen_left_off() both take the empty result as no file.
  if (!runtime || *runtime != '/') return {};
  return std::string(runtime) + "/" + std::string(identifier) + "/status.json";
}

std::string screen_left_off(const std::string& file, long pid) {
  if (file.empty()) return {};
  std::ifstream in(file);
  std::stringstream text;
  text << in.rdbuf();
  // Parsed without exceptions: a missing, empty or broken file gives a discarded value, which is
  // no object.
  const Json left = Json::parse(text.str(), nullptr, false);
  if (!left.is_object()) return {};
  const auto of = [&](const char* key) { return left.contains(key) ? left[key] : Json(); };
  // An absent key reads as null, so a file without a screen state or its way counts as nothing
  // left off.
  if (of("pid") == Json(pid) || of("screen") != "off" || !of("screen_way").is_string()) return {};
  return of("screen_way").get<std::string>();
}

Health::Health(std::shared_ptr<Clock> clock, Notifier* notifier, std::string file, std::string version,
               std::ostream& log)
    : clock_(std::move(clock)), notifier_(notifier), file_(std::move(file)), version_(std::move(version)), log_(log) {
  // Without a notifier or a wanted interval no beat is ever armed, so beat() can use notifier_
  // unchecked.
  const auto interval = notifier_ ? notifier_->watchdog() : std::nullopt;
  if (!interval) return;
  // Half the interval, as the manager advises: one late beat is not yet a hang.
  beat_every_ =
      std::max(std::chrono::milliseconds(1), std::chrono::duration_cast<std::chrono::milliseconds>(*interval / 2));
  // Must come after beat_every_ is set: this sends the first beat and arms the next one with it.
  beat();
}

Health::~Health() = default;

void Health::beat() {
  notifier_->notify("WATCHDOG=1");
  beat_timer_ = clock_->after(beat_every_, [this] { beat(); });
}

void Health::screen(const ScreenState& screen) {
  screen_ = screen;
  update(status_);
}

void Health::update(const DisplayStatus& status) {
  if (stopped_) return;
  status_ = status;
  write(status);
  if (!notifier_) return;
  std::string message;
  // Sent once: a status that is no longer ready does not take it back.
  if (status.ready && !ready_told_) {
    ready_told_ = true;
    message = "READY=1\n";
  }
  std::string text = status_text(status, screen_);
  // An unchanged text is not sent again, except along with READY=1.
  if (text != status_told_ || !message.empty()) {
    status_told_ = text;
    message += "STATUS=" + text;
  }
  if (!message.empty()) notifier_->notify(message);
}

void Health::write(const DisplayStatus& status) {
  if (file_.empty()) return;
  const std::string text = status_json(status, version_, static_cast<long>(getpid()), screen_).dump(2) + "\n";
  auto written = write_file_atomically(file_, text);
  if (written) {
    write_failure_told_.clear();
    return;
  }
  // Told once until it changes or a write works again: every load would repeat it.
  if (written.error() == write_failure_told_) return;
  write_failure_told_ = written.error();
  log_ << "vellmark: the status file " << file_ << " could not be written: " << written.error() << std::endl;
}

void Health::stop() {
  if (stopped_) return;
  stopped_ = true;
  // No beat may follow STOPPING=1; stopped_, set above, keeps update() from writing the file anew
  // after its removal.
  beat_timer_.reset();
  if (notifier_) notifier_->notify("STOPPING=1\nSTATUS=quitting");
  // A file left behind would tell an agent that a display is on when none runs.
  if (!file_.empty()) std::remove(file_.c_str());
}

}  // namespace vd::shell
