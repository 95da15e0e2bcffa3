/*
 * Checks how read_switches turns environment variables into one Switches value. The lookup and the
 * memory size are passed in, so the tests depend on neither the real environment nor the machine.
 * A small helper serves a map as that lookup. One test reads an empty and a full environment, the
 * other a single bad value at a time, which must leave the defaults and add a problem only for
 * some switches.
 */
#include "display/switches.hpp"

#include <gtest/gtest.h>

#include <map>
#include <string>

namespace vd::shell::test {
namespace {

// The box has 8192 MiB here, hence the default budget of 2048. The pointers handed out last only
// as long as the map, which for a map written in the call ends with that statement.
Switches from(const std::map<std::string, std::string>& environment) {
  return read_switches(
      [&](const char* name) {
        const auto found = environment.find(name);
        // A name not in the map gives null, as getenv does for an unset variable.
        return found == environment.end() ? nullptr : found->second.c_str();
      },
      8192);
}

TEST(Switches, ReadOnceFromTheEnvironment) {
  const Switches none = from({});
  EXPECT_EQ(none.budget.mib, 2048u) << "a quarter of the box";
  EXPECT_FALSE(none.fresh_view_every_tick);
  EXPECT_FALSE(none.webkit_relief);
  EXPECT_EQ(none.relief_mib, 0u) << "the thresholds follow the budget";
  EXPECT_FALSE(none.content_fps.has_value());
  EXPECT_FALSE(none.ready_quiet.has_value());
  EXPECT_TRUE(none.problems.empty());

  const Switches all = from({{"VELLMARK_CONTENT_MEMORY_MIB", "400"},
                             {"VELLMARK_FRESH_VIEW_EVERY_TICK", "1"},
                             {"VELLMARK_CONTENT_RELIEF_MIB", "160,320"},
                             {"VELLMARK_CONTENT_FPS", "30"},
                             {"VELLMARK_READY_QUIET_MS", "0"}});
  EXPECT_EQ(all.budget.mib, 400u);
  EXPECT_TRUE(all.fresh_view_every_tick);
  // "160,320" is split at the comma: the first number is the relief threshold, the second the
  // strict one.
  EXPECT_EQ(all.relief_mib, 160u);
  EXPECT_EQ(all.strict_relief_mib, 320u);
  EXPECT_EQ(all.content_fps, 30);
  EXPECT_EQ(all.ready_quiet, std::chrono::milliseconds(0)) << "shown once its elements are there";
  EXPECT_TRUE(all.problems.empty());
  EXPECT_TRUE(from({{"VELLMARK_CONTENT_RELIEF_MIB", "webkit"}}).webkit_relief);
}

// A switch that is no such value leaves its default, and the budget and the frame rate say so.
TEST(Switches, ValuesThatAreNoneKeepTheDefault) {
  const struct {
    const char* name;
    const char* value;
    // Whether one problem is expected; the quiet time reports its bad values too, while the relief
    // and fresh view switches stay silent.
    bool told;
  } cases[] = {
      {"VELLMARK_CONTENT_MEMORY_MIB", "lots", true},
      {"VELLMARK_CONTENT_FPS", "60fps", true},
      {"VELLMARK_CONTENT_FPS", "60", true},
      {"VELLMARK_CONTENT_FPS", "0", true},
      {"VELLMARK_CONTENT_RELIEF_MIB", "320,160", false},
      {"VELLMARK_CONTENT_RELIEF_MIB", "160", false},
      {"VELLMARK_CONTENT_RELIEF_MIB", "160,x", false},
      {"VELLMARK_FRESH_VIEW_EVERY_TICK", "yes", false},
      {"VELLMARK_READY_QUIET_MS", "10001", true},
      {"VELLMARK_READY_QUIET_MS", "-1", true},
      {"VELLMARK_READY_QUIET_MS", "1s", true},
  };
  // Only one variable is set per case, so these checks also show that a bad value does not disturb
  // the other switches.
  for (const auto& c : cases) {
    const Switches got = from({{c.name, c.value}});
    EXPECT_EQ(got.budget.mib, 2048u) << c.name << "=" << c.value;
    EXPECT_FALSE(got.content_fps.has_value()) << c.name << "=" << c.value;
    EXPECT_EQ(got.relief_mib, 0u) << c.name << "=" << c.value;
    EXPECT_FALSE(got.fresh_view_every_tick) << c.name << "=" << c.value;
    EXPECT_FALSE(got.ready_quiet.has_value()) << c.name << "=" << c.value;
    EXPECT_EQ(got.problems.size(), c.told ? 1u : 0u) << c.name << "=" << c.value;
  }
}

}  // namespace
}  // namespace vd::shell::test
