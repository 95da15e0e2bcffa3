/*
 * Checks the version parser and the values built into the program's configuration. The parser
 * tests compare whole results, including prerelease and build parts, and list texts it must
 * refuse. The configuration tests generate a context and compare its window, identity, development
 * address, security settings and icon pixels with fixed values, so a deliberate change to one of
 * those has to be repeated here.
 */
#include <gtest/gtest.h>

#include "config/context.hpp"
#include "config/semver.hpp"

namespace vd::config {
namespace {

TEST(SemVerParse, GoodVersions) {
  const struct {
    const char* text;
    SemVer expected;
  } cases[] = {
      {"0.2.0", {0, 2, 0, "", ""}},
      {"1.0.0-alpha.1", {1, 0, 0, "alpha.1", ""}},
      {"1.0.0-x-y.0+build.007", {1, 0, 0, "x-y.0", "build.007"}},
      {"10.20.30+meta", {10, 20, 30, "", "meta"}},
      {"18446744073709551615.0.0", {18446744073709551615ull, 0, 0, "", ""}},
  };
  for (const auto& c : cases) {
    const auto v = parse_semver(c.text);
    // Stops before the empty optional would be dereferenced on the next line.
    ASSERT_TRUE(v.has_value()) << c.text;
    EXPECT_EQ(*v, c.expected) << c.text;
  }
}

TEST(SemVerParse, BadVersions) {
  // Numbers must fit 64 bits: 18446744073709551615 parses above, while one more is refused instead
  // of wrapping to 0. Leading zeros are refused in the numeric parts and in a numeric prerelease
  // such as "01".
  for (const char* text :
       {"", "0.2", "0.2.0.1", "v0.2.0", "01.2.0", "0.02.0", "0.2.00", "0.2.-1", " 0.2.0", "0.2.0 ", "0.2.0-", "0.2.0+",
        "0.2.0-01", "0.2.0-a..b", "0.2.0+a_b", "0..0", "18446744073709551616.0.0", "1.2.x"}) {
    EXPECT_FALSE(parse_semver(text).has_value()) << '"' << text << '"';
  }
}

TEST(Configuration, BuiltInValues) {
  const Context context = generate_context();
  const AppConfig& c = context.config;

  ASSERT_EQ(c.windows.size(), 1u);
  const WindowConfig& w = c.windows[0];
  EXPECT_EQ(w.label, "main");
  EXPECT_EQ(w.title, "Vellmark - Display");
  EXPECT_EQ(w.page, "index.html");
  EXPECT_EQ(w.width, 800.0);
  EXPECT_EQ(w.height, 600.0);
  EXPECT_TRUE(w.create && w.resizable && w.decorations && w.visible);
  EXPECT_FALSE(w.fullscreen || w.maximized || w.always_on_top || w.always_on_bottom || w.transparent);

  EXPECT_EQ(c.identity.version, "0.2.0");
  EXPECT_EQ(c.package.version, (SemVer{0, 2, 0, "", ""}));
  EXPECT_TRUE(c.identity.identifier.ends_with(".vellmark-display"));
  EXPECT_EQ(c.build.dev_url.scheme, "http");
  EXPECT_EQ(c.build.dev_url.host, "localhost");
  EXPECT_EQ(c.build.dev_url.port, 1420);
  EXPECT_EQ(c.build.dev_url.path, "/");
  EXPECT_FALSE(c.security.csp.has_value());
  EXPECT_TRUE(c.security.headers.empty());
  EXPECT_NE(context.assets, nullptr);
}

TEST(Configuration, DefaultWindowIcon) {
  const WindowIcon icon = generate_context().config.default_window_icon;
  // Four bytes per pixel; this must hold before pixels are addressed below.
  ASSERT_EQ(icon.width * icon.height * 4, icon.rgba.size());
  // Rows follow one another from the top. With a width of 32, pixel (16, 2) would start at byte (2
  // * 32 + 16) * 4 = 320.
  const auto px = [&](unsigned x, unsigned y) { return &icon.rgba[(y * icon.width + x) * 4]; };
  EXPECT_EQ(px(0, 0)[3], 0) << "rounded corner is transparent";
  EXPECT_EQ(px(31, 31)[3], 0);
  const unsigned char green[] = {0x00, 0xa6, 0x5a, 0xff};
  const unsigned char white[] = {0xff, 0xff, 0xff, 0xff};
  // Four bytes are compared, so the alpha value must match as well as the colour.
  EXPECT_EQ(0, std::memcmp(px(16, 2), green, 4));   // edge of the square
  EXPECT_EQ(0, std::memcmp(px(16, 14), green, 4));  // inside the board's frame
  EXPECT_EQ(0, std::memcmp(px(7, 14), white, 4));   // the frame
}

}  // namespace
}  // namespace vd::config
