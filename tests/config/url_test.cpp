/*
 * Checks two questions asked about addresses: whether one is a web address, and whether two share
 * an origin. Both run over tables of texts, including ones that are no address at all.
 */
#include "config/url.hpp"

#include <gtest/gtest.h>

namespace vd::config::test {
namespace {

TEST(Url, WebAddressesAreHttpAndHttpsInAnyCase) {
  const struct {
    const char* text;
    bool web;
  } cases[] = {
      {"https://dash.example/board", true},
      {"http://10.0.0.7:3000/d/x?kiosk", true},
      {"HTTP://dash.example/", true},
      {"http:dash.example", true},
      {"ftp://files.example/", false},
      {"file:///etc/passwd", false},
      {"javascript:alert(1)", false},
      {"vellmark://localhost/", false},
      {"dash.example", false},
      {"https", false},
      {":https://dash.example/", false},
      {"", false},
  };
  for (const auto& c : cases) EXPECT_EQ(is_web_address(c.text), c.web) << c.text;
}

TEST(Url, SameOriginIsSchemeHostAndPort) {
  const struct {
    const char* a;
    const char* b;
    bool same;
  } cases[] = {
      {"https://dash.example/board", "https://dash.example/other#3", true},
      {"https://dash.example/", "https://dash.example:443/", true},
      {"HTTPS://Dash.Example/", "https://dash.example/", true},
      {"http://dash.example/", "https://dash.example/", false},
      {"https://dash.example/", "https://dash.example:8443/", false},
      {"https://dash.example/", "https://login.example/", false},
      {"https://dash.example/", "not an address", false},
      {"", "", false},
  };
  // Scheme and host compare without regard to case, and a missing port counts as the scheme's
  // default, so https with and without :443 agree. Text that does not parse has no origin, hence
  // two equal empty strings still differ.
  for (const auto& c : cases) EXPECT_EQ(same_origin(c.a, c.b), c.same) << c.a << " " << c.b;
}

}  // namespace
}  // namespace vd::config::test
