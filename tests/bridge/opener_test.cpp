/*
 * Checks which addresses the opener service accepts and the texts it refuses with. Accepted ones
 * are put to the scope check alone, while refused ones go through a full call to the application.
 */
#include "bridge/services/opener.hpp"

#include <gtest/gtest.h>

#include "support/app_fixture.hpp"

namespace vd::test {
namespace {

std::vector<std::unique_ptr<shell::Service>> opener() {
  std::vector<std::unique_ptr<shell::Service>> list;
  list.push_back(shell::make_opener());
  return list;
}

TEST(Opener, UrlScopeAdmitsTheFourSchemesOnly) {
  AppFixture fixture(opener());
  const auto* scope = fixture.app->acl().global_scope("opener");
  ASSERT_NE(scope, nullptr);
  // The last two show that the case of the scheme does not matter.
  for (const char* url : {"https://example.com/x?y", "http://127.0.0.1/", "mailto:a@b.c", "tel:+4912345",
                          "HTTPS://example.com/", "Mailto:a@b.c"}) {
    EXPECT_TRUE(shell::check_url_scope(scope, url).ok()) << url;
  }
  // Refused before anything is launched, with the service's own text.
  for (const char* url : {"file:///etc/passwd", "FILE:///etc/passwd", "javascript:alert(1)", "vellmark://localhost/",
                          "ftp://x/", "https:", "", "https//missing-colon"}) {
    auto outcome = fixture.call("plugin:opener|open_url", Json{{"url", url}});
    EXPECT_FALSE(outcome.ok) << url;
    // The address is repeated as received, so the empty one leaves a text that ends in a space.
    EXPECT_EQ(outcome.value, std::string("Not allowed to open url ") + url);
  }
  // Without a scope nothing is admitted, not even an address the real scope accepts.
  EXPECT_FALSE(shell::check_url_scope(nullptr, "https://example.com/").ok());
}

TEST(Opener, ArgumentsAndMissingItems) {
  AppFixture fixture(opener());
  EXPECT_EQ(fixture.call("plugin:opener|open_url", Json::object()).value,
            "invalid args `url` for command `open_url`: command open_url missing required key url");
  // Relies on this path being absent on the machine that runs the test.
  auto missing = fixture.call("plugin:opener|reveal_item_in_dir", Json{{"path", "/nonexistent/vd-item"}});
  EXPECT_FALSE(missing.ok);
  EXPECT_EQ(missing.value, "path does not exist: /nonexistent/vd-item");
}

}  // namespace
}  // namespace vd::test
