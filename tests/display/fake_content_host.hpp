/*
 * Stands in for the display behind a content view, so that a view can be tested without a real
 * Display. Notifications from the view become strings in events, in the order they came, while its
 * questions are answered from plain fields a test may set beforehand. Calls to the platform are
 * recorded apart, in fake_platform, so the order between the two lists is not kept.
 */
#pragma once

#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "display/content_host.hpp"
#include "fake_platform.hpp"
#include "support/fake_clock.hpp"

namespace vd::shell::test {

// A display as the content views see it: what they ask of it is written down in `events`, the
// platform's calls in `platform`.
class FakeContentHost : public ContentHost {
 public:
  // Held as the base type because clock() returns a reference to this very pointer. It must go on
  // pointing at a FakeClock, since time() casts it without a check.
  std::shared_ptr<Clock> fake_clock = std::make_shared<vd::test::FakeClock>();
  FakePlatform fake_platform;
  std::ostringstream fake_log;
  std::string address = "https://dash.example/board";
  bool is_on = true;
  bool renewal_starts = true;
  ViewId shown = 1;
  std::vector<std::string> events;

  vd::test::FakeClock& time() { return static_cast<vd::test::FakeClock&>(*fake_clock); }
  std::vector<std::string> take() { return std::exchange(events, {}); }

  DisplayPlatform& platform() override { return fake_platform; }
  const std::shared_ptr<Clock>& clock() override { return fake_clock; }
  std::ostream& log() override { return fake_log; }
  const std::string& configured() const override { return address; }
  bool on() const override { return is_on; }
  void cover(ViewId view) override { events.push_back("cover " + std::to_string(view)); }
  void uncover(ViewId view) override { events.push_back("uncover " + std::to_string(view)); }
  void loaded() override { events.push_back("loaded"); }
  // Hands back the same text it records, so the caller's later words can be matched against it.
  std::string tell(const LoadFailure& failure, const std::string&) override {
    events.push_back("tell " + failure_text(failure));
    return failure_text(failure);
  }
  // Leaves no event, so exact comparisons of events do not show this call.
  void failure_over() override {}
  void restarted() override { events.push_back("restarted"); }
  bool renew(const std::string& why) override {
    events.push_back("renew " + why);
    return renewal_starts;
  }
  ViewId shown_view() const override { return shown; }
  void ready(ViewId view) override { events.push_back("ready " + std::to_string(view)); }
  // The outcome must hold a string at reason.kind, which ends the entry, as in "unready 2 its load
  // was cancelled superseded".
  void unready(ViewId view, const std::string& why, const Json& outcome) override {
    events.push_back("unready " + std::to_string(view) + " " + why + " " +
                     outcome["reason"]["kind"].get<std::string>());
  }
};

}  // namespace vd::shell::test
