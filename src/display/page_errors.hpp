#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace vd::shell {

// The content page's own script errors (uncaught errors, unhandled promise rejections) since the last
// load of its document: what the log and the status file say of them.
class PageErrors {
 public:
  // The first errors of each load are written to the log, one line each; the rest are counted only.
  static constexpr unsigned kLoggedPerLoad = 3;
  // What is kept of an error's text, in characters.
  static constexpr std::size_t kTextMost = 200;

  unsigned count() const { return count_; }
  // The last error's text; empty when none came.
  const std::string& last() const { return last_; }

  // A new document: the count starts anew. False when there was nothing to forget.
  bool restart();
  // One error, its text as page_error_text makes it. True when it is one of the first of the load, to
  // be written to the log.
  bool add(std::string text);
  // Errors past those told one by one: counted, without a text.
  void add_untold(unsigned count);

 private:
  unsigned count_ = 0;
  unsigned logged_ = 0;
  std::string last_;
};

// A text a web process sent, as the log and the status file show it: valid UTF-8 on one line, without
// control characters, at most kTextMost characters (cut short with an ellipsis).
std::string page_error_text(std::string_view raw);

}  // namespace vd::shell
