// The choice of the way the screen goes to sleep: each way missing, failing or working, in order.
#include "display/screen_power.hpp"

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

namespace vd::shell::test {
namespace {

// A way as a box has it or not; what it was asked lands in `asked`, shared by all of them.
class FakeWay final : public PowerWay {
 public:
  // Missing makes present() false. Fails is present, but its sleep() returns a failure. The kind
  // has no say in wake(), which looks only at wake_fails.
  enum Kind { Missing, Fails, Works };
  FakeWay(std::string name, Kind kind, std::vector<std::string>& asked)
      : name_(std::move(name)), kind_(kind), asked_(asked) {}
  std::string_view name() const override { return name_; }
  bool present() override { return kind_ != Missing; }
  // The request is recorded before the outcome is chosen, so a failed attempt shows up in the list
  // too.
  Status sleep() override {
    asked_.push_back("sleep " + name_);
    return kind_ == Works ? success() : failure("no answer");
  }
  Status wake() override {
    asked_.push_back("wake " + name_);
    return wake_fails ? failure("it stays dark") : success();
  }
  bool wake_fails = false;

 private:
  std::string name_;
  Kind kind_;
  // A reference, so that ways of different names write into one list in the order they are asked.
  // That list must outlive the way.
  std::vector<std::string>& asked_;
};

// One ScreenPower over fake ways, with what they were asked and what was logged. `asked` and `log`
// stand before `power`, so they are destroyed after it and the references into them hold. A Power
// must also stay where it was built: moved elsewhere, its ways would still write to the old
// `asked`.
struct Power {
  std::vector<std::string> asked;
  std::ostringstream log;
  std::unique_ptr<ScreenPower> power;
  // The way built last, owned by `power`; null when no kinds were given.
  FakeWay* last = nullptr;
  explicit Power(std::vector<FakeWay::Kind> kinds) {
    // Kinds are matched to names by position, which also is the order of preference, so at most
    // three kinds may be passed.
    const char* names[] = {"HDMI-CEC", "wlr-output-power-management", "DPMS"};
    std::vector<std::unique_ptr<PowerWay>> ways;
    for (std::size_t i = 0; i < kinds.size(); ++i) {
      auto way = std::make_unique<FakeWay>(names[i], kinds[i], asked);
      // Taken before the move, which leaves `way` empty.
      last = way.get();
      ways.push_back(std::move(way));
    }
    power = std::make_unique<ScreenPower>(std::move(ways), log);
  }
};

// Where HDMI-CEC fails, the second way is missing and DPMS works, the calls are "sleep HDMI-CEC",
// "sleep DPMS", then "wake DPMS" alone: the missing way is never asked, and only the way that
// worked is woken.
TEST(ScreenPower, TheFirstWayThereThatWorksIsTakenAndFailuresAreSaidInTheSameLine) {
  using K = FakeWay::Kind;
  // Two endings tell the fallbacks apart: this one when no way is present, the next when ways were
  // present and each one failed.
  const std::string black =
      "vellmark: the screen is off: the window is black, the pointer hidden (no way to switch the output off here)";
  const std::string black_failed =
      "vellmark: the screen is off: the window is black, the pointer hidden (no way here switched the output off)";
  const struct {
    const char* name;
    std::vector<FakeWay::Kind> kinds;
    std::string way;
    std::vector<std::string> asked;  // at sleep and wake
    std::string off_line;
    std::string on_line;
  } cases[] = {
      {"CEC works",
       {K::Works, K::Works, K::Works},
       "HDMI-CEC",
       {"sleep HDMI-CEC", "wake HDMI-CEC"},
       "vellmark: the screen is off by HDMI-CEC",
       "vellmark: the screen is on by HDMI-CEC"},
      {"no CEC adapter, the compositor's",
       {K::Missing, K::Works, K::Works},
       "wlr-output-power-management",
       {"sleep wlr-output-power-management", "wake wlr-output-power-management"},
       "vellmark: the screen is off by wlr-output-power-management",
       "vellmark: the screen is on by wlr-output-power-management"},
      {"CEC fails, no compositor, DPMS",
       {K::Fails, K::Missing, K::Works},
       "DPMS",
       {"sleep HDMI-CEC", "sleep DPMS", "wake DPMS"},
       "vellmark: the screen is off by DPMS; HDMI-CEC failed (no answer), the next way was tried",
       "vellmark: the screen is on by DPMS"},
      {"none there", {K::Missing, K::Missing, K::Missing}, "black window", {}, black, "vellmark: the screen is on"},
      {"all fail",
       {K::Fails, K::Fails, K::Fails},
       "black window",
       {"sleep HDMI-CEC", "sleep wlr-output-power-management", "sleep DPMS"},
       black_failed + "; HDMI-CEC failed (no answer), the next way was tried; wlr-output-power-management failed (no "
                      "answer), the next way was tried; DPMS failed (no answer), the next way was tried",
       "vellmark: the screen is on"},
  };
  for (const auto& c : cases) {
    Power p(c.kinds);
    p.power->off();
    // The repeated call must neither ask a way again nor log a second line.
    p.power->off();
    EXPECT_TRUE(p.power->state().off) << c.name;
    EXPECT_EQ(p.power->state().way, c.way) << c.name;
    EXPECT_EQ(p.log.str(), c.off_line + "\n") << c.name << ": one line, once";
    // Only the log is emptied, so the next comparison sees the line of on() alone, while `asked`
    // still gathers the calls of both halves.
    p.log.str("");
    p.power->on();
    p.power->on();
    EXPECT_FALSE(p.power->state().off) << c.name;
    EXPECT_EQ(p.power->state().way, "") << c.name;
    EXPECT_EQ(p.asked, c.asked) << c.name;
    EXPECT_EQ(p.log.str(), c.on_line + "\n") << c.name;
  }
}

// `last` is the DPMS way here, the only one present, so off() is sure to choose it and on() meets
// its failure.
TEST(ScreenPower, AWakeThatFailsIsSaidAndTheScreenCountsAsOn) {
  Power p({FakeWay::Missing, FakeWay::Missing, FakeWay::Works});
  p.last->wake_fails = true;
  p.power->off();
  p.log.str("");
  p.power->on();
  EXPECT_FALSE(p.power->state().off);
  EXPECT_EQ(p.log.str(), "vellmark: the screen is on, but DPMS could not wake it: it stays dark\n");
  // The next night asks again from the first way.
  p.power->off();
  EXPECT_EQ(p.asked, (std::vector<std::string>{"sleep DPMS", "wake DPMS", "sleep DPMS"}));
}

// The name decides, not the order: wlr-output-power-management is present and comes earlier, yet
// only DPMS is asked.
TEST(ScreenPower, AScreenALastRunLeftAsleepIsWokenByItsWayWhereThatIsThere) {
  Power p({FakeWay::Missing, FakeWay::Works, FakeWay::Works});
  p.power->wake_left("DPMS");
  p.power->wake_left("HDMI-CEC");  // no adapter now: nothing to wake it by
  // This is the name state() gives when no way worked. No way bears it, so nothing is asked or
  // logged.
  p.power->wake_left("black window");
  EXPECT_EQ(p.asked, (std::vector<std::string>{"wake DPMS"}));
  EXPECT_EQ(p.log.str(), "vellmark: the screen, left off by DPMS by the last run, is on again\n");
  EXPECT_FALSE(p.power->state().off);
}

}  // namespace
}  // namespace vd::shell::test
