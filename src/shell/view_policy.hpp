#pragma once

#include <string>
#include <string_view>

namespace vd::shell {

// What the window's two kinds of view may do, decided here for every platform. A refusal carries
// the one line the platform writes to standard error.
struct Verdict {
  bool allowed = false;
  std::string line;
};

// The display page's view: its document stays at the page origin.
Verdict page_navigation(std::string_view uri, std::string_view page_origin);

// A content view shows web pages: their own navigations (links, redirects, logins across origins) go
// anywhere on http and https, and its top-level document is never anything else.
//
// A navigation of any of its frames. Frames may also hold documents without an address of their own
// (about:blank, about:srcdoc) or of data and blob addresses; should the top-level document head there,
// content_document refuses it at its response or its commit.
Verdict content_navigation(std::string_view uri);
// What the content view's top-level document may become.
Verdict content_document(std::string_view uri);

// Neither view opens windows or downloads anything.
Verdict new_window(std::string_view uri);
Verdict download(std::string_view uri);

}  // namespace vd::shell
