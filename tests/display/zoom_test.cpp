/*
 * Checks the two ways to a zoom level: zoom_setting takes a JSON value by pointer, zoom_text takes
 * plain text, and both fall back to 1 for input they cannot use. The setting's test also looks at
 * the problem text that goes with a refused value.
 */
#include "display/zoom.hpp"

#include <gtest/gtest.h>

#include <optional>

namespace vd::shell::test {
namespace {

TEST(Zoom, ANumberFromAQuarterToFiveElseOne) {
  const struct {
    const char* what;
    std::optional<Json> value;  // nullopt: no entry
    double level;
    bool problem;
  } cases[] = {
      {"absent", std::nullopt, 1, false}, {"one and a half", 1.5, 1.5, false},
      {"a whole number", 2, 2, false},    {"the least", 0.25, 0.25, false},
      {"the most", 5, 5, false},          {"text", "1.5", 1, true},
      {"negative", -1, 1, true},          {"zero", 0, 1, true},
      {"too large", 100, 1, true},        {"NaN written as a string", "NaN", 1, true},
      {"null", Json(nullptr), 1, true},   {"a list", Json::array({1.5}), 1, true},
  };
  for (const auto& c : cases) {
    // An absent entry goes in as a null pointer and gives 1 without a problem; a JSON null is an
    // entry that is there, so it gives 1 with one.
    const Zoom zoom = zoom_setting(c.value ? &*c.value : nullptr);
    EXPECT_EQ(zoom.level, c.level) << c.what;
    EXPECT_EQ(!zoom.problem.empty(), c.problem) << c.what << ": " << zoom.problem;
  }
  const Json text = "1.5";
  EXPECT_EQ(zoom_setting(&text).problem,
            "the setting zoom \"1.5\" is not a number from 0.25 to 5; pages are drawn at 1");
}

TEST(Zoom, TheRemoteActionsNumber) {
  const struct {
    const char* text;
    double level;
  } cases[] = {{"1.5", 1.5}, {"2.0", 2}, {"0.1", 1}, {"6", 1}, {"nan", 1}, {"inf", 1}, {"1,5", 1}, {"", 1}, {"2x", 1}};
  // Numbers out of range are not clamped: 0.1 and 6 both give 1, not 0.25 and 5.
  for (const auto& c : cases) EXPECT_EQ(zoom_text(c.text).level, c.level) << c.text;
}

}  // namespace
}  // namespace vd::shell::test
