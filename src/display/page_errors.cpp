#include "display/page_errors.hpp"

#include <glib.h>

#include <limits>

namespace vd::shell {

bool PageErrors::restart() {
  const bool any = count_ > 0 || !last_.empty();
  count_ = 0;
  logged_ = 0;
  last_.clear();
  return any;
}

bool PageErrors::add(std::string text) {
  add_untold(1);
  last_ = std::move(text);
  if (logged_ >= kLoggedPerLoad) return false;
  ++logged_;
  return true;
}

void PageErrors::add_untold(unsigned count) {
  // Whatever a web process says: the count stops at its top rather than wrapping to nothing.
  count_ =
      count > std::numeric_limits<unsigned>::max() - count_ ? std::numeric_limits<unsigned>::max() : count_ + count;
}

std::string page_error_text(std::string_view raw) {
  // The web process is the page's: its text is taken as it comes, and made fit for one line of the log.
  gchar* valid = g_utf8_make_valid(raw.data(), static_cast<gssize>(raw.size()));
  std::string text;
  std::size_t characters = 0;
  bool cut = false;
  for (const gchar* at = valid; *at; at = g_utf8_next_char(at)) {
    if (characters == PageErrors::kTextMost) {
      cut = true;
      break;
    }
    const gunichar c = g_utf8_get_char(at);
    const char* next = g_utf8_next_char(at);
    if (g_unichar_iscntrl(c) || c == 0x2028 || c == 0x2029)
      text += ' ';
    else
      text.append(at, next);
    ++characters;
  }
  g_free(valid);
  if (cut) {
    // The last character makes room for the ellipsis, so that the text stays within its length.
    text.erase(g_utf8_find_prev_char(text.c_str(), text.c_str() + text.size()) - text.c_str());
    text += "\u2026";
  }
  return text;
}

}  // namespace vd::shell
