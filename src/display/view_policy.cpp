/*
 * Decides whether a view may navigate, open a window or download. decide() sends each question to
 * a rule by its kind and the view asking, and a refusal carries a text naming the act and the
 * address. The display page is held to its own origin, while the content view gets web addresses
 * and a few other schemes. The content view's top document is checked a second time, when its
 * response is asked about.
 */
#include "display/view_policy.hpp"

#include <algorithm>
#include <cctype>

#include "bridge/page_bridge.hpp"
#include "config/url.hpp"

namespace vd::shell {

namespace {

Verdict allow() { return {true, {}}; }

Verdict refuse(std::string_view what, std::string_view uri) {
  return {false, "refused " + std::string(what) + ": " + std::string(uri)};
}

// The scheme in lower case, with its colon; empty for text without one.
std::string scheme_of(std::string_view uri) {
  const auto colon = uri.find(':');
  if (colon == std::string_view::npos || colon == 0) return {};
  std::string scheme(uri.substr(0, colon + 1));
  // The colon itself is left out of the check. In "a/b:c" the slash cannot belong to a scheme, so
  // the text counts as having none.
  for (char c : scheme.substr(0, colon)) {
    if (!std::isalnum(static_cast<unsigned char>(c)) && c != '+' && c != '-' && c != '.') return {};
  }
  // Schemes are the same whatever their case: without this "ABOUT:blank" would miss the
  // comparisons in content_navigation.
  std::transform(scheme.begin(), scheme.end(), scheme.begin(), [](unsigned char c) { return std::tolower(c); });
  return scheme;
}

}  // namespace

Verdict page_navigation(std::string_view uri, std::string_view page_origin) {
  if (is_page_origin(uri, page_origin)) return allow();
  return refuse("a navigation of the top-level document", uri);
}

Verdict content_navigation(std::string_view uri) {
  if (config::is_web_address(uri)) return allow();
  const auto scheme = scheme_of(uri);
  if (scheme == "about:" || scheme == "data:" || scheme == "blob:" || scheme == "javascript:") return allow();
  return refuse("a navigation", uri);
}

// Narrower than content_navigation: a data: address passes there as a navigation, yet is refused
// here as the view's top document.
Verdict content_document(std::string_view uri) {
  if (config::is_web_address(uri)) return allow();
  return refuse("a navigation of the content view", uri);
}

Verdict new_window(std::string_view uri) { return refuse("a new window", uri); }

Verdict download(std::string_view uri) { return refuse("a download", uri); }

Verdict decide(ViewKind view, const PolicyQuestion& question, std::string_view page_origin) {
  const bool page = view == ViewKind::Page;
  switch (question.kind) {
    case PolicyQuestion::Kind::NewWindow:
      return new_window(question.uri);
    case PolicyQuestion::Kind::Navigation:
      return page ? page_navigation(question.uri, page_origin) : content_navigation(question.uri);
    case PolicyQuestion::Kind::Response:
      // Asked before the view is looked at, so that a download is refused in either one, even from
      // a web address.
      if (question.download) return download(question.uri);
      if (!page && question.top_document) return content_document(question.uri);
      return allow();
  }
  // Each case above returns, so just a kind not listed there gets here.
  return allow();
}

}  // namespace vd::shell
