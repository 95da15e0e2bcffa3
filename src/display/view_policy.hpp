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

// What a view's platform asks before it goes on: a navigation of any of its frames, a new window, or a
// response about to be shown or saved.
struct PolicyQuestion {
  enum class Kind { Navigation, NewWindow, Response };
  Kind kind = Kind::Navigation;
  std::string uri;
  bool top_document = false;  // a response: it is the top-level document's
  bool download = false;      // a response: it would be saved rather than shown
  int status = 0;             // a response: its HTTP status
};
enum class ViewKind { Page, Content };

// The one decision for both kinds of view; `page_origin` is the display page's.
Verdict decide(ViewKind view, const PolicyQuestion& question, std::string_view page_origin);

}  // namespace vd::shell
