/*
 * Checks the resource table both directly and through the close command a page calls: ids differ
 * between live objects, and closing an id removes its entry.
 */
#include "bridge/resources.hpp"

#include <gtest/gtest.h>

#include "support/app_fixture.hpp"

namespace vd::test {
namespace {

struct Held : shell::Resource {};

TEST(Resources, IdsAreUniqueAmongLiveObjectsAndCloseReleases) {
  AppFixture fixture;
  auto& table = fixture.app->resources();
  auto first = table.add(std::make_shared<Held>());
  auto second = table.add(std::make_shared<Held>());
  EXPECT_NE(first, second);
  EXPECT_NE(table.get_as<Held>(first), nullptr);

  EXPECT_TRUE(fixture.call("plugin:resources|close", Json{{"rid", first}}).ok);
  EXPECT_EQ(table.get(first), nullptr);
  // A second close of the same id finds no entry and gets an error text naming the id.
  auto again = fixture.call("plugin:resources|close", Json{{"rid", first}});
  EXPECT_EQ(again.value, "The resource id " + std::to_string(first) + " is invalid.");
  // A negative number or a numeric string fails as an argument, with a different message from an
  // unknown id.
  EXPECT_EQ(fixture.call("plugin:resources|close", Json{{"rid", -1}}).value,
            "invalid args `rid` for command `close`: invalid value: integer `-1`, expected u32");
  EXPECT_EQ(fixture.call("plugin:resources|close", Json{{"rid", "1"}}).value,
            "invalid args `rid` for command `close`: invalid type: string \"1\", expected u32");
}

}  // namespace
}  // namespace vd::test
