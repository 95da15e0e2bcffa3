#include <gtest/gtest.h>

#include "shell/frame_refusal.hpp"

namespace vd::test {
namespace {

TEST(FrameRefusal, HeadersThatForbidTheDisplayPageToFrame) {
  struct Case {
    const char* xfo;
    const char* csp;
    const char* refusal;  // nullptr: allowed
  };
  // In the last case the comma separates two policies and both must agree: the first allows any
  // host, yet the second still refuses.
  const Case cases[] = {
      {"", "", nullptr},
      {"DENY", "", "X-Frame-Options: DENY"},
      {"sameorigin", "", "X-Frame-Options: sameorigin"},
      {"ALLOW-FROM https://x.test/", "", nullptr},
      {"", "frame-ancestors 'none'", "Content-Security-Policy: frame-ancestors 'none'"},
      {"", "default-src 'self'; Frame-Ancestors 'self' https://a.test", "Content-Security-Policy: frame-ancestors 'self' https://a.test"},
      {"", "frame-ancestors *", nullptr},
      {"", "frame-ancestors vellmark:", nullptr},
      {"", "script-src 'self'", nullptr},
      // frame-ancestors overrides X-Frame-Options either way.
      {"DENY", "frame-ancestors vellmark://localhost", nullptr},
      {"", "frame-ancestors *, frame-ancestors 'none'", "Content-Security-Policy: frame-ancestors 'none'"},
  };
  for (const auto& c : cases) {
    auto refusal = shell::frame_refusal(c.xfo, c.csp, "vellmark://localhost");
    // value_or turns an unexpected pass into a readable mismatch instead of reading an empty
    // optional.
    if (c.refusal) EXPECT_EQ(refusal.value_or("(allowed)"), c.refusal) << c.xfo << " | " << c.csp;
    else EXPECT_FALSE(refusal) << c.xfo << " | " << c.csp << " -> " << *refusal;
  }
}

}  // namespace
}  // namespace vd::test
