/*
 * Pins down which commands the built-in permissions let the page call, and how grants are matched
 * in general. The page tests share one authority from the generated context and ask it with a
 * command key, a window label, a webview label and an origin; a list of matching grants means yes,
 * an empty optional means no. The last tests build small authorities by hand for remote origins,
 * webview patterns, denials and rejected patterns. A change to the permitted set has to be matched
 * by the counts per service and their total.
 */
#include "config/acl.hpp"

#include <gtest/gtest.h>

#include <map>
#include <string>

#include "config/context.hpp"

namespace vd {
namespace {

using config::Origin;
using config::OriginKind;

const Origin kLocal{OriginKind::Local, "vellmark://localhost/"};
const Origin kRemote{OriginKind::Remote, "https://example.org/"};

const config::PermissionAuthority& page_acl() {
  // Built on first use and kept until the program ends, so the returned reference, and pointers
  // obtained through it, stay usable across tests.
  static const config::Context context = config::generate_context();
  return context.acl;
}

// The webview label is fixed to "main", so a refusal for another window comes from the window
// label or the origin.
bool permitted(std::string_view key, std::string_view window = "main", const Origin& origin = kLocal) {
  return page_acl().check(key, window, "main", origin).has_value();
}

TEST(PagePermissions, PermittedKeys) {
  std::vector<std::string> keys = {"plugin:opener|reveal_item_in_dir",
                                   "plugin:opener|open_url",
                                   "plugin:global-shortcut|register",
                                   "plugin:event|listen",
                                   "plugin:event|unlisten",
                                   "plugin:resources|close",
                                   "plugin:window|is_fullscreen",
                                   "plugin:window|internal_toggle_maximize"};
  // The store commands differ only in the part after the bar, so their keys are assembled here:
  // "get" becomes "plugin:store|get".
  for (const char* c : {"clear", "delete", "entries", "get", "get_store", "has", "keys", "length", "load", "reload",
                        "reset", "save", "set", "values"}) {
    keys.push_back(std::string("plugin:store|") + c);
  }
  for (const auto& key : keys) {
    const auto grants = page_acl().check(key, "main", "main", kLocal);
    ASSERT_TRUE(grants.has_value()) << key;
    // Exactly one grant is required before its first element is read below; a second grant for the
    // same key would also fail here.
    ASSERT_EQ(grants->size(), 1u) << key;
    EXPECT_EQ((*grants)[0].windows, std::vector<std::string>{"main"});
  }
}

TEST(PagePermissions, RefusedKeys) {
  for (const char* key : {
           "plugin:window|set_fullscreen",
           "plugin:window|set_size",
           "plugin:window|set_always_on_top",
           "plugin:window|close",
           "plugin:window|create",
           "plugin:webview|create_webview",
           "plugin:webview|set_webview_size",
           "plugin:opener|open_path",
           "plugin:global-shortcut|register_all",
           "plugin:global-shortcut|unregister_all",
           "plugin:store|frobnicate",
           // Keys are bytes: no case folding, no trimming, no prefix match.
           "plugin:Store|get",
           "plugin:store|GET",
           "plugin:store|get ",
           "plugin:store",
           "plugin:store|",
           "plugin:store|get|x",
           "store|get",
           "",
       }) {
    EXPECT_FALSE(permitted(key)) << key;
  }
  EXPECT_EQ(config::refusal_text("plugin:window|set_fullscreen"),
            "Command plugin:window|set_fullscreen not allowed by ACL");
}

TEST(PagePermissions, OnlyTheLocalPageOfMainGetsGrants) {
  // An empty table would let the loop below pass without checking anything.
  ASSERT_FALSE(page_acl().allowed().empty());
  for (const auto& [key, grants] : page_acl().allowed()) {
    EXPECT_TRUE(permitted(key)) << key;
    EXPECT_FALSE(permitted(key, "main", kRemote)) << key;
    // The URL text equals the local page's, but the origin kind is Remote: the kind decides, so a
    // matching address does not turn a remote page into the local one.
    EXPECT_FALSE(permitted(key, "main", {OriginKind::Remote, "vellmark://localhost/"})) << key;
    EXPECT_FALSE(permitted(key, "other")) << key;
    // Window labels match as a whole: "main" in a grant does not cover a longer label that starts
    // with it.
    EXPECT_FALSE(permitted(key, "main2")) << key;
    EXPECT_FALSE(permitted(key, "")) << key;
  }
}

TEST(PagePermissions, CommandsPerService) {
  std::map<std::string, int> per_service;
  for (const auto& [key, grants] : page_acl().allowed()) {
    // Searching backwards from position 0 can match only at the start, so a result of 0 means the
    // key begins with "plugin:".
    ASSERT_EQ(key.rfind("plugin:", 0), 0u) << key;
    const auto bar = key.find('|');
    ASSERT_NE(bar, std::string::npos) << key;
    // The prefix is 7 characters long. For "plugin:store|get" the bar is at 12, so 5 characters
    // from position 7 give "store".
    ++per_service[key.substr(7, bar - 7)];
    EXPECT_EQ(grants.size(), 1u) << key;
  }
  const std::map<std::string, int> expected = {
      {"app", 5},  {"event", 4},     {"global-shortcut", 3}, {"image", 5}, {"menu", 22},   {"opener", 2},
      {"path", 8}, {"resources", 1}, {"store", 14},          {"tray", 11}, {"webview", 4}, {"window", 26},
  };
  // Comparing whole maps also catches a service that is new or has vanished, not just a changed
  // count. The expected counts add up to the 105 checked next.
  EXPECT_EQ(per_service, expected);
  EXPECT_EQ(page_acl().allowed().size(), 105u);
  EXPECT_TRUE(page_acl().denied().empty());
}

TEST(PagePermissions, OpenerUrlScope) {
  // A service without a global scope yields a null pointer, as "store" does below, so the result
  // must be checked before it is dereferenced.
  const config::ScopeValues* scope = page_acl().global_scope("opener");
  ASSERT_NE(scope, nullptr);
  EXPECT_EQ(page_acl().global_scope("store"), nullptr);
  const struct {
    const char* url;
    bool allowed;
  } cases[] = {
      {"https://example.org/a?b=c", true}, {"http://localhost:8080/", true}, {"mailto:someone@example.org", true},
      {"tel:+4930123456", true},           {"file:///etc/passwd", false},    {"javascript:alert(1)", false},
      {"ftp://example.org/", false},       {"vellmark://localhost/", false}, {"", false},
  };
  for (const auto& c : cases) EXPECT_EQ(config::url_in_scope(*scope, c.url), c.allowed) << c.url;
}

// The authority itself, on grants that this program does not use.
TEST(PermissionAuthority, RemoteGrantsWebviewPatternsAndDenials) {
  // Matches remote pages under example.org shown in window "main"; it lists no webview patterns
  // and carries no scope id.
  const config::Grant remote{OriginKind::Remote, "https://*.example.org/*", {"main"}, {}, std::nullopt};
  // Lists no windows, so it can match through the webview label alone, and carries scope id 7.
  const config::Grant by_webview{OriginKind::Local, {}, {}, {"panel-*"}, 7};
  config::PermissionAuthority acl({{"plugin:x|remote", {remote}}, {"plugin:x|panel", {by_webview}}},
                                  {{"plugin:x|panel", {{OriginKind::Local, {}, {"locked"}, {}, std::nullopt}}}}, {},
                                  {});
  // The checks below run on the moved-to object, so its matching must not depend on anything left
  // behind in the source.
  config::PermissionAuthority moved = std::move(acl);

  EXPECT_TRUE(moved.check("plugin:x|remote", "main", "main", {OriginKind::Remote, "https://a.example.org/p"}));
  EXPECT_FALSE(moved.check("plugin:x|remote", "main", "main", {OriginKind::Remote, "https://example.com/p"}));
  // The URL fits the pattern, but a remote grant does not serve a local origin.
  EXPECT_FALSE(moved.check("plugin:x|remote", "main", "main", {OriginKind::Local, "https://a.example.org/p"}));

  // Window "any" appears in no list; "panel-2" matching "panel-*" is enough for the grant.
  const auto panel = moved.check("plugin:x|panel", "any", "panel-2", kLocal);
  ASSERT_TRUE(panel);
  // The scope id comes back with the grant, so a caller can look up the values that belong to it.
  EXPECT_EQ((*panel)[0].scope, 7u);
  EXPECT_FALSE(moved.check("plugin:x|panel", "any", "side", kLocal));
  // A matching denial wins over the grant.
  EXPECT_FALSE(moved.check("plugin:x|panel", "locked", "panel-2", kLocal));
}

TEST(PermissionAuthority, EmptyPatternIsRejected) {
  // The authority is a temporary, as the constructor itself is what has to throw.
  const auto make = [](config::Grant g) { config::PermissionAuthority({{"k", {std::move(g)}}}, {}, {}, {}); };
  EXPECT_THROW(make({OriginKind::Local, {}, {""}, {}, std::nullopt}), std::invalid_argument);
  // The window pattern is valid here, so the exception can come only from the empty webview
  // pattern.
  EXPECT_THROW(make({OriginKind::Local, {}, {"main"}, {""}, std::nullopt}), std::invalid_argument);
  EXPECT_THROW(make({OriginKind::Remote, "", {"main"}, {}, std::nullopt}), std::invalid_argument);
}

}  // namespace
}  // namespace vd
