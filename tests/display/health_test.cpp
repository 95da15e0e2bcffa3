// What the service manager and the status file are told of a display, per state and over time.
#include "display/health.hpp"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <ctime>
#include <sstream>
#include <string>
#include <vector>

#include "support/fake_clock.hpp"
#include "support/temp_dir.hpp"
#include "sys/safe_file.hpp"

namespace vd::test {
namespace {

using namespace std::chrono_literals;
using shell::DisplayStatus;

const std::string kUrl = "https://dash.example/board";
// 2027-01-15 08:00:00 UTC.
const auto kLoaded = std::chrono::system_clock::time_point(std::chrono::seconds(1800000000));

// Local times are told in the zone of the box; the tests fix it.
class InUtc : public ::testing::Test {
 protected:
  // tzset() makes the C library take up the changed TZ; with it the 08:00:00 expected in the
  // status text holds on a machine in another zone too.
  void SetUp() override {
    setenv("TZ", "UTC", 1);
    tzset();
  }
};

// Builds a status from the parts the tests vary. `loaded` is a flag that puts in kLoaded; without
// it the time stays unset, which means that no page was shown yet.
DisplayStatus status(bool ready, bool on, std::string address = {}, bool loaded = false, std::string failure = {},
                     unsigned restarts = 0) {
  DisplayStatus s;
  s.ready = ready;
  s.on = on;
  s.address = std::move(address);
  if (loaded) s.loaded = kLoaded;
  s.failure = std::move(failure);
  s.restarts = restarts;
  return s;
}

using StatusText = InUtc;

// The cases show which part wins. Not ready gives "starting", and off hides the address and the
// failure even when both are set. When on, a failure stands alone if nothing was loaded, and
// follows "since then it" if an earlier page is still up.
TEST_F(StatusText, SaysWhatIsOnScreen) {
  const struct {
    const char* name;
    DisplayStatus status;
    std::string text;
  } cases[] = {
      {"before the page loaded", status(false, false), "starting"},
      {"off", status(true, false), "off"},
      {"off after a page was shown", status(true, false, kUrl, true, "could not be loaded: x"), "off"},
      {"on, before the page asked for the address", status(true, true), "on"},
      {"on, the first load under way", status(true, true, kUrl), "on: " + kUrl + " loading"},
      {"on and shown", status(true, true, kUrl, true), "on: " + kUrl + " loaded 08:00:00"},
      {"nothing shown yet", status(true, true, kUrl, false, "could not be loaded: Connection refused"),
       "on: " + kUrl + " could not be loaded: Connection refused"},
      {"shown, a later load failed",
       status(true, true, kUrl, true, "answered with HTTP status 503; the last page stays"),
       "on: " + kUrl + " loaded 08:00:00; since then it answered with HTTP status 503; the last page stays"},
      {"shown, a later load timed out", status(true, true, kUrl, true, "did not answer within 30 s"),
       "on: " + kUrl + " loaded 08:00:00; since then it did not answer within 30 s"},
  };
  for (const auto& c : cases) EXPECT_EQ(shell::status_text(c.status), c.text) << c.name;
}

// Keys stay in the file when there is nothing to tell: an address, a time or a failure that is
// missing becomes null, and the counts become 0. A reader can therefore rely on the same set of
// keys in both states.
TEST(StatusJson, HoldsTheStateWithNullForWhatIsNotThere) {
  EXPECT_EQ(shell::status_json(status(false, false), "1.2.3", 42), (Json{{"ready", false},
                                                                         {"on", false},
                                                                         {"address", nullptr},
                                                                         {"pages", Json::array()},
                                                                         {"loaded", nullptr},
                                                                         {"failure", nullptr},
                                                                         {"restarts", 0},
                                                                         {"renewals", 0},
                                                                         {"renewed", nullptr},
                                                                         {"page_errors", 0},
                                                                         {"last_page_error", nullptr},
                                                                         {"screen", "on"},
                                                                         {"screen_way", nullptr},
                                                                         {"version", "1.2.3"},
                                                                         {"pid", 42}}));
  auto renewed = status(true, true, kUrl, true, "did not answer within 30 s", 3);
  renewed.pages = {kUrl, "https://wall.example/"};
  renewed.renewals = 2;
  // An hour before kLoaded, so 07:00:00Z below; a mix-up of the two times would show. Unlike the
  // status text, the JSON gives times in UTC with the date.
  renewed.renewed = kLoaded - std::chrono::hours(1);
  renewed.page_errors = 4;
  renewed.last_page_error = "Error: boom (https://dash.example/app.js:3)";
  EXPECT_EQ(shell::status_json(renewed, "1.2.3", 42),
            (Json{{"ready", true},
                  {"on", true},
                  {"address", kUrl},
                  {"pages", {kUrl, "https://wall.example/"}},
                  {"loaded", "2027-01-15T08:00:00Z"},
                  {"failure", "did not answer within 30 s"},
                  {"restarts", 3},
                  {"renewals", 2},
                  {"renewed", "2027-01-15T07:00:00Z"},
                  {"page_errors", 4},
                  {"last_page_error", "Error: boom (https://dash.example/app.js:3)"},
                  {"screen", "on"},
                  {"screen_way", nullptr},
                  {"version", "1.2.3"},
                  {"pid", 42}}));
  // The screen's state is an argument of its own, not part of DisplayStatus. Left out, as in the
  // calls above, it reads as "on" with no way; here the screen sleeps, and the way that put it to
  // sleep is named.
  const Json asleep = shell::status_json(renewed, "1.2.3", 42, {true, "HDMI-CEC"});
  EXPECT_EQ(asleep["screen"], "off");
  EXPECT_EQ(asleep["screen_way"], "HDMI-CEC");
}

// Without an absolute runtime folder there is no path at all: unset, empty and relative values all
// give an empty one, rather than a file somewhere under the working directory.
TEST(StatusFilePath, UnderTheRuntimeFolderOnly) {
  const char* saved = std::getenv("XDG_RUNTIME_DIR");
  // Copied at once, since the pointer from getenv() may no longer hold the old value after the
  // setenv() calls below.
  const std::string before = saved ? saved : "";
  const struct {
    const char* runtime;  // null: unset
    std::string path;
  } cases[] = {
      {"/run/user/1000", "/run/user/1000/com.vellmark.vellmark-display/status.json"},
      {nullptr, ""},
      {"", ""},
      {"relative/run", ""},
  };
  for (const auto& c : cases) {
    if (c.runtime)
      setenv("XDG_RUNTIME_DIR", c.runtime, 1);
    else
      unsetenv("XDG_RUNTIME_DIR");
    EXPECT_EQ(shell::status_file_path("com.vellmark.vellmark-display"), c.path) << (c.runtime ? c.runtime : "unset");
  }
  // Put back as it was, with unset kept apart from empty, because the environment is shared by the
  // tests that run later in this process.
  if (saved)
    setenv("XDG_RUNTIME_DIR", before.c_str(), 1);
  else
    unsetenv("XDG_RUNTIME_DIR");
}

// A way comes back if the file says "off" and its pid differs from the 42 passed in. The case with
// pid 7 and DPMS gives "DPMS"; the same content with pid 42 gives nothing. Broken JSON, values of
// the wrong type and a missing file also give nothing and must not throw.
TEST(ScreenLeftOff, OnlyAnotherRunsFileThatSaysOffNamesAWay) {
  TempDir dir;
  const std::string file = dir / "status.json";
  const struct {
    const char* name;
    std::string text;  // empty: no file
    std::string way;
  } cases[] = {
      {"left off by DPMS", R"({"pid": 7, "screen": "off", "screen_way": "DPMS"})", "DPMS"},
      {"on", R"({"pid": 7, "screen": "on", "screen_way": null})", ""},
      {"this run's own", R"({"pid": 42, "screen": "off", "screen_way": "DPMS"})", ""},
      {"a file of before the screen was told", R"({"pid": 7, "on": true})", ""},
      {"broken", "{\"pid\": 7, \"scr", ""},
      {"of another shape", R"({"pid": "7", "screen": 0, "screen_way": 1})", ""},
      {"no file", "", ""},
  };
  for (const auto& c : cases) {
    // The cases share one path, so the file of the case before has to go; otherwise "no file"
    // would read an old one.
    std::filesystem::remove(file);
    if (!c.text.empty()) ASSERT_TRUE(shell::write_file_atomically(file, c.text)) << c.name;
    EXPECT_EQ(shell::screen_left_off(file, 42), c.way) << c.name;
  }
}

// Stands in for the service manager: it keeps the messages in the order sent and reports the
// watchdog interval it was given, where nullopt means that no watchdog was asked for.
class FakeNotifier : public shell::Notifier {
 public:
  explicit FakeNotifier(std::optional<std::chrono::microseconds> interval = std::nullopt) : interval_(interval) {}
  void notify(const std::string& message) override { sent.push_back(message); }
  std::optional<std::chrono::microseconds> watchdog() const override { return interval_; }
  // Empties the list as it returns it, so an expectation sees just what was sent since the last
  // take().
  std::vector<std::string> take() { return std::exchange(sent, {}); }
  std::vector<std::string> sent;

 private:
  std::optional<std::chrono::microseconds> interval_;
};

class HealthTest : public InUtc {
 protected:
  std::shared_ptr<FakeClock> clock = std::make_shared<FakeClock>();
  // Declared before `file`, whose initial value is built from it.
  TempDir dir;
  // The folder "run" is not made by the fixture, so the first write has to create it.
  std::string file = dir / "run/status.json";
  std::ostringstream log;

  // A missing file gives a JSON null, while a file with half-written content makes the parse throw
  // and the test fail.
  Json file_json() {
    auto text = read_file(file);
    return text ? Json::parse(*text) : Json(nullptr);
  }
};

// Follows one display from start to stop. The manager hears of a change in the text, the file is
// written at every update, and the order of the steps matters, since each expectation builds on
// the state left by the one before.
TEST_F(HealthTest, ReadyOnceStatusAtEachChangeAndTheFileAtEveryUpdate) {
  FakeNotifier notifier;
  shell::Health health(clock, &notifier, file, "1.2.3", log);
  health.update(status(false, false));
  EXPECT_EQ(notifier.take(), (std::vector<std::string>{"STATUS=starting"}));
  EXPECT_EQ(file_json()["ready"], false);

  // The first ready update carries READY=1 and the status in one message, parted by a line break.
  // Later messages hold the status alone, even after the display goes off and on.
  health.update(status(true, false));
  EXPECT_EQ(notifier.take(), (std::vector<std::string>{"READY=1\nSTATUS=off"}));

  health.update(status(true, true, kUrl));
  health.update(status(true, true, kUrl, true));
  EXPECT_EQ(notifier.take(),
            (std::vector<std::string>{"STATUS=on: " + kUrl + " loading", "STATUS=on: " + kUrl + " loaded 08:00:00"}));
  // A restart changes nothing on screen: the manager is not told again, the file is.
  health.update(status(true, true, kUrl, true, {}, 1));
  EXPECT_TRUE(notifier.take().empty());
  // The restart count is 1 in the file though no message was sent, so the file does not wait for a
  // change of the text. The pid is that of the test process.
  EXPECT_EQ(file_json(), shell::status_json(status(true, true, kUrl, true, {}, 1), "1.2.3", getpid()));

  health.update(status(true, false, kUrl, true, {}, 1));
  EXPECT_EQ(notifier.take(), (std::vector<std::string>{"STATUS=off"}));
  EXPECT_EQ(file_json()["on"], false);
  EXPECT_TRUE(log.str().empty()) << log.str();

  // The screen asleep is said after what the display shows, and both are told again as it wakes.
  health.screen({true, "DPMS"});
  EXPECT_EQ(notifier.take(), (std::vector<std::string>{"STATUS=off; screen off by DPMS"}));
  EXPECT_EQ(file_json()["screen"], "off");
  EXPECT_EQ(file_json()["screen_way"], "DPMS");
  health.screen({});
  EXPECT_EQ(notifier.take(), (std::vector<std::string>{"STATUS=off"}));
  EXPECT_EQ(file_json()["screen"], "on");

  health.stop();
  EXPECT_EQ(notifier.take(), (std::vector<std::string>{"STOPPING=1\nSTATUS=quitting"}));
  EXPECT_FALSE(std::filesystem::exists(file)) << "no file tells of a display that is gone";
  // After stop() an update must neither send a message nor bring the file back.
  health.update(status(true, true, kUrl));
  EXPECT_TRUE(notifier.take().empty());
  EXPECT_FALSE(std::filesystem::exists(file));
}

// An interval of 2 s gives a beat each second: at 0, 1, 2 and 3 s, hence 4 in 3 s. The beats come
// from the clock's own timers, with no update() needed.
TEST_F(HealthTest, TheWatchdogBeatsFromTheLoopAtHalfTheIntervalUntilStopped) {
  const struct {
    const char* name;
    std::optional<std::chrono::microseconds> interval;
    std::size_t beats_in_3s;  // counting the one at the start
  } cases[] = {
      {"2 s asked", 2s, 4},
      {"no watchdog", std::nullopt, 0},
  };
  for (const auto& c : cases) {
    // Declared before the Health that holds a plain pointer to it, so it is still there when that
    // Health is destroyed.
    FakeNotifier notifier(c.interval);
    shell::Health health(clock, &notifier, {}, "1.2.3", log);
    clock->advance(3s);
    EXPECT_EQ(notifier.take(), std::vector<std::string>(c.beats_in_3s, "WATCHDOG=1")) << c.name;
    health.stop();
    // Drops the message that stop() sends; what turns up in the next 3 s could then only be a beat
    // that was not stopped.
    notifier.take();
    clock->advance(3s);
    EXPECT_TRUE(notifier.take().empty()) << c.name;
  }
}

TEST_F(HealthTest, AFileThatCannotBeWrittenIsToldOnceAndTheManagerStillHears) {
  // A plain file takes the name of the folder, so creating the status file below it fails with
  // "Not a directory", whatever rights the test runs with.
  write_file(dir / "run", "a file where the folder should be");
  FakeNotifier notifier;
  shell::Health health(clock, &notifier, file, "1.2.3", log);
  health.update(status(true, false));
  health.update(status(true, true, kUrl));
  // Two updates failed to write, yet the log holds one line. The messages to the manager do not
  // depend on the file and both arrive.
  EXPECT_EQ(log.str(), "vellmark: the status file " + file + " could not be written: Not a directory\n");
  EXPECT_EQ(notifier.take(), (std::vector<std::string>{"READY=1\nSTATUS=off", "STATUS=on: " + kUrl + " loading"}));
}

// A null notifier is allowed: updates and 10 s of passing time must work without it, and the file
// is still written.
TEST_F(HealthTest, WithoutAManagerOnlyTheFileIsKept) {
  shell::Health health(clock, nullptr, file, "1.2.3", log);
  health.update(status(true, true, kUrl, true));
  clock->advance(10s);
  EXPECT_EQ(file_json()["loaded"], "2027-01-15T08:00:00Z");
}

}  // namespace
}  // namespace vd::test
