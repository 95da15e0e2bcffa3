#pragma once

#include <string>

#include "display/display_platform.hpp"
#include "display/page_errors.hpp"

namespace vd::shell {

// The page's own script errors as the status and the log tell them: those of the document of the view
// shown (the current content view's while on, none while off), since its last load. Errors of a view
// loading unseen (a renewal's fresh view, the view loaded ahead at start) are not counted: it is not the
// page on screen yet, and once it takes over, the reload that follows a fresh load brings their like
// again should the page throw at every load.
class ShownPageErrors {
 public:
  // The view whose errors count from now on, kPageView for none; the count begins anew when it changes.
  void follow(ViewId shown);
  // A new document of `view`: true when a count of its was forgotten.
  bool new_document(ViewId view);
  // An error of `view` while `shown` is the view shown, its text as page_error_text makes it: whether it
  // counts; `logged` tells whether it is one of the first of its load, to be written to the log.
  bool add(ViewId view, ViewId shown, std::string line, bool& logged);
  // Errors past those told one by one: whether they count.
  bool add_untold(ViewId view, ViewId shown, unsigned count);

  unsigned count() const { return errors_.count(); }
  const std::string& last() const { return errors_.last(); }

 private:
  bool counts(ViewId view, ViewId shown);

  PageErrors errors_;
  ViewId of_ = kPageView;
};

}  // namespace vd::shell
