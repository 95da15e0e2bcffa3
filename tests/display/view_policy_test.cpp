#include "display/view_policy.hpp"

#include <gtest/gtest.h>

#include <string>

namespace vd::shell::test {
namespace {

constexpr std::string_view kOrigin = "vellmark://localhost";

struct Case {
  const char* uri;
  bool allowed;
};

// The display page's view holds the bridge secret: its document never leaves the page origin, not even
// for an address that only begins like it.
TEST(ViewPolicy, TheDisplayPageStaysAtItsOrigin) {
  const Case cases[] = {
      {"vellmark://localhost", true},
      {"vellmark://localhost/", true},
      {"vellmark://localhost/index.html?x=1#top", true},
      {"vellmark://localhost.evil.example/", false},
      {"vellmark://localhost@evil.example/", false},
      {"vellmark://localhost:8080/", false},
      {"vellmark://other/", false},
      {"https://dash.example/", false},
      {"http://localhost/", false},
      {"about:blank", false},
      {"data:text/html,<p>x", false},
      {"javascript:alert(1)", false},
      {"file:///etc/passwd", false},
      {"", false},
  };
  for (const auto& c : cases) {
    const Verdict verdict = page_navigation(c.uri, kOrigin);
    EXPECT_EQ(verdict.allowed, c.allowed) << c.uri;
    EXPECT_EQ(verdict.line.empty(), c.allowed) << c.uri;
  }
  EXPECT_EQ(page_navigation("https://dash.example/", kOrigin).line,
            "refused a navigation of the top-level document: https://dash.example/");
}

// The shown page goes anywhere on the web by its own links, redirects and logins; its top-level document
// is never a local file, our page, or a document without an address of its own.
TEST(ViewPolicy, TheContentViewsDocumentIsAlwaysAWebPage) {
  const struct {
    const char* uri;
    bool navigation;  // any frame's navigation
    bool document;    // what the top-level document may become
  } cases[] = {
      {"https://dash.example/board", true, true},
      {"http://10.0.0.7:3000/d/abc?orgId=1&kiosk", true, true},
      {"HTTPS://DASH.EXAMPLE/", true, true},
      {"https://login.example/oauth?return=https://dash.example/", true, true},
      // Frames hold such documents; the top-level one never does.
      {"about:blank", true, false},
      {"about:srcdoc", true, false},
      {"data:text/html,<script>x</script>", true, false},
      {"blob:https://dash.example/0b1c", true, false},
      {"javascript:void(0)", true, false},
      // Nowhere.
      {"file:///etc/passwd", false, false},
      {"vellmark://localhost/", false, false},
      {"ftp://files.example/", false, false},
      {"ws://dash.example/socket", false, false},
      {"mailto:ops@example.org", false, false},
      {"intent://x#Intent;end", false, false},
      {"view-source:https://dash.example/", false, false},
      {"https", false, false},
      {":https://dash.example/", false, false},
      {"", false, false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(content_navigation(c.uri).allowed, c.navigation) << c.uri;
    EXPECT_EQ(content_document(c.uri).allowed, c.document) << c.uri;
  }
  EXPECT_EQ(content_document("file:///etc/passwd").line,
            "refused a navigation of the content view: file:///etc/passwd");
  EXPECT_EQ(content_navigation("file:///etc/passwd").line, "refused a navigation: file:///etc/passwd");
}

// Nobody sits at a display to handle a window or a file: neither view opens one, whatever the address.
TEST(ViewPolicy, NoNewWindowsAndNoDownloads) {
  for (const char* uri : {"https://dash.example/popup", "vellmark://localhost/", "about:blank", ""}) {
    EXPECT_FALSE(new_window(uri).allowed) << uri;
    EXPECT_FALSE(download(uri).allowed) << uri;
  }
  EXPECT_EQ(new_window("https://dash.example/popup").line, "refused a new window: https://dash.example/popup");
  EXPECT_EQ(download("https://dash.example/report.pdf").line, "refused a download: https://dash.example/report.pdf");
}

// The one decision both views' platforms ask, by what is asked.
TEST(ViewPolicy, OneDecisionForBothViews) {
  using Kind = PolicyQuestion::Kind;
  const struct {
    const char* what;
    ViewKind view;
    PolicyQuestion question;
    bool allowed;
  } cases[] = {
      {"the page at its origin", ViewKind::Page, {Kind::Navigation, "vellmark://localhost/"}, true},
      {"the page sent to the web", ViewKind::Page, {Kind::Navigation, "https://dash.example/"}, false},
      {"the content's link", ViewKind::Content, {Kind::Navigation, "https://other.example/"}, true},
      {"the content's frame of its own", ViewKind::Content, {Kind::Navigation, "about:srcdoc"}, true},
      {"a window from the page", ViewKind::Page, {Kind::NewWindow, "vellmark://localhost/"}, false},
      {"a window from the content", ViewKind::Content, {Kind::NewWindow, "https://dash.example/"}, false},
      {"the content's document", ViewKind::Content, {Kind::Response, "https://dash.example/", true}, true},
      {"the content's document as a file", ViewKind::Content, {Kind::Response, "file:///etc/passwd", true}, false},
      {"a frame's document as data", ViewKind::Content, {Kind::Response, "data:text/html,x", false}, true},
      {"the content's download", ViewKind::Content, {Kind::Response, "https://dash.example/a.pdf", true, true}, false},
      {"a frame's download", ViewKind::Content, {Kind::Response, "https://dash.example/a.zip", false, true}, false},
      {"the page's own resource", ViewKind::Page, {Kind::Response, "vellmark://localhost/app.js", false}, true},
      {"the page's download", ViewKind::Page, {Kind::Response, "vellmark://localhost/x", true, true}, false},
  };
  for (const auto& c : cases) {
    const Verdict verdict = decide(c.view, c.question, kOrigin);
    EXPECT_EQ(verdict.allowed, c.allowed) << c.what;
    EXPECT_EQ(verdict.line.empty(), c.allowed) << c.what;
  }
}

}  // namespace
}  // namespace vd::shell::test
