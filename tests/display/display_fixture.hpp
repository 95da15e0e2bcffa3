#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "display/display.hpp"
#include "fake_platform.hpp"
#include "support/fake_clock.hpp"

namespace vd::shell::test {

// The displays of these tests: on the fake clock and platform, without the content view made ready at
// start, which the start tests look at alone.

// The content's budget in these tests: a view measured at 100 MiB is near it.
inline RenewalRules budget_of(std::uint64_t mib = 110) {
  RenewalRules rules;
  rules.budget_kib = mib * 1024;
  return rules;
}

class DisplayTest : public ::testing::Test {
 protected:
  std::shared_ptr<vd::test::FakeClock> clock = std::make_shared<vd::test::FakeClock>();
  FakePlatform platform;
  std::ostringstream log;
  // Without the content view made ready at start, which WarmStart looks at alone.
  Display display{platform, clock, log, budget_of(), false};
  Answers answers;
  const std::string url = "https://dash.example/board";

  void SetUp() override {
    display.start();
    platform.take();
  }

  void pass(std::chrono::milliseconds total) { pass_time(*clock, platform, total); }

  // Switched on, with the configured page loaded once and covering the window.
  ViewId shown_once() {
    display.page_display(true);
    display.page_content(url, answers.next());
    const ViewId view = display.content_view();
    display.content_address(view, url);
    display.content_committed(view);
    display.content_finished(view);
    pass(Display::kDrawSettle);
    // The reload that revalidates what the fresh load took from the cache.
    display.content_committed(view);
    display.content_finished(view);
    platform.take();
    return view;
  }
};

class RenewalTest : public DisplayTest {
 protected:
  // The fresh view loads, is reloaded unseen to revalidate what the load took from the cache, and draws:
  // it takes the old one's place.
  void fresh_view_shows(ViewId fresh) {
    display.content_address(fresh, url);
    display.content_committed(fresh);
    display.content_finished(fresh);
    display.content_committed(fresh);
    display.content_finished(fresh);
    pass(Display::kDrawSettle);
  }
  // The view shown, measured at 100 MiB after its first load (a budget of 110 MiB), then at `then_mib`.
  ViewId shown_and_grown_to(std::uint64_t then_mib) {
    const ViewId old = shown_once();
    platform.sizes[old] = 100 * 1024;
    pass(Display::kMeasureEvery);
    platform.sizes[old] = then_mib * 1024;
    pass(Display::kMeasureEvery);
    return old;
  }
};

}  // namespace vd::shell::test
