#pragma once

#include <algorithm>
#include <chrono>
#include <functional>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "base/json.hpp"
#include "bridge/page_bridge.hpp"
#include "display/display_platform.hpp"
#include "support/fake_clock.hpp"

namespace vd::shell::test {

using namespace std::chrono_literals;

// Records what the display asks of the platform, and holds the callbacks it hands over so that a test
// can answer them, late or never.
class FakePlatform : public DisplayPlatform {
 public:
  std::vector<std::string> calls;
  std::vector<std::string> pointer;  // apart, since the pointer's rest runs through every test
  std::vector<std::function<void(bool)>> escapes;
  std::map<ViewId, std::vector<std::function<void()>>> pings;
  ViewId next = 1;

  void load_page(StartMode mode) override { calls.push_back("load_page " + std::string(start_mode_name(mode))); }
  void escape_to_page(std::function<void(bool)> answered) override {
    calls.push_back("escape");
    escapes.push_back(std::move(answered));
  }
  ViewId create_content_view() override {
    calls.push_back("create " + std::to_string(next));
    return next++;
  }
  void destroy_content_view(ViewId view) override { calls.push_back("destroy " + std::to_string(view)); }
  void warm(ViewId view) override { calls.push_back("warm " + std::to_string(view)); }
  void cover(ViewId view) override { calls.push_back("cover " + std::to_string(view)); }
  void load(ViewId view, const std::string& uri, LoadWay way) override {
    static const char* kWays[] = {"reload", "reset", "fresh"};
    calls.push_back(std::string(kWays[static_cast<int>(way)]) + " " + std::to_string(view) + " " + uri);
    if (during_load) during_load(view, uri);
  }
  // Runs inside load(), as WebKit tells a view's new address while its load is asked for.
  std::function<void(ViewId, const std::string&)> during_load;
  void stop_loading(ViewId view) override { calls.push_back("stop " + std::to_string(view)); }
  void ping(ViewId view, std::function<void()> answered) override { pings[view].push_back(std::move(answered)); }
  std::map<ViewId, std::uint64_t> sizes;  // KiB each view's process says it holds
  void measure(ViewId view, std::function<void(std::uint64_t)> measured) override { measured(sizes[view]); }
  std::map<ViewId, Structure> structures;  // how each view's document is built; unknown unless set
  void structure(ViewId view, std::function<void(Structure)> told) override { told(structures[view]); }
  void zoom(double level) override { calls.push_back("zoom " + std::to_string(level)); }
  void end_web_process(ViewId view) override { calls.push_back("end " + std::to_string(view)); }
  void hide_pointer(bool hidden) override { pointer.push_back(hidden ? "hidden" : "shown"); }
  void hold_screen(bool held) override { calls.push_back(held ? "hold" : "release"); }

  // The calls since the last look, which are then forgotten.
  std::vector<std::string> take() { return std::exchange(calls, {}); }
  void answer_pings() {
    for (auto& [view, waiting] : pings) {
      for (auto& answered : std::exchange(waiting, {})) answered();
    }
  }
};

struct Answers {
  std::vector<Json> got;
  std::function<void(Json)> next() {
    return [this](Json outcome) { got.push_back(std::move(outcome)); };
  }
  std::vector<std::string> kinds() const {
    std::vector<std::string> out;
    for (const auto& a : got) out.push_back(a["shown"].get<bool>() ? "shown" : a["reason"]["kind"].get<std::string>());
    return out;
  }
};

// Time passes while every web process answers its heartbeat.
inline void pass_time(vd::test::FakeClock& clock, FakePlatform& platform, std::chrono::milliseconds total) {
  for (auto step = 100ms; total > 0ms; total -= step) {
    clock.advance(std::min(step, total));
    platform.answer_pings();
  }
}

}  // namespace vd::shell::test
