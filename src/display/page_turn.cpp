/*
 * Cuts the address text into pages and keeps an index into that list, which moves round it one
 * page at a time. The list is replaced only when the parsed pages differ. Element counts are kept
 * by address, so they outlast a change of list for the pages still in it.
 */
#include "display/page_turn.hpp"

#include <algorithm>

namespace vd::shell {

namespace {

bool white(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v'; }

const std::string kNone;

}  // namespace

std::vector<std::string> turn_addresses(std::string_view url) {
  std::vector<std::string> pages;
  std::size_t at = 0;
  while (at < url.size()) {
    while (at < url.size() && white(url[at])) ++at;
    std::size_t end = at;
    while (end < url.size() && !white(url[end])) ++end;
    // White space at the end of the text leaves end equal to at, and no empty page is added.
    if (end > at) pages.emplace_back(url.substr(at, end - at));
    at = end;
  }
  return pages;
}

// A period of 20 s gives 10 s, one of 60 s the full 15 s.
std::chrono::milliseconds PageTurn::lead(std::chrono::milliseconds period) { return std::min(kMostLead, period / 2); }

bool PageTurn::set(std::string_view url) {
  auto pages = turn_addresses(url);
  // Compared after splitting, so that a change of white space alone keeps the turn where it is.
  if (pages == pages_) return false;
  pages_ = std::move(pages);
  at_ = 0;
  // Counts of pages no longer in the turn would only grow the map.
  std::erase_if(elements_, [&](const auto& entry) {
    return std::find(pages_.begin(), pages_.end(), entry.first) == pages_.end();
  });
  return true;
}

const std::string& PageTurn::current() const { return pages_.empty() ? kNone : pages_[at_]; }

// With three pages and at_ at 2, (2 + 1) % 3 is 0, the first page; the empty check also keeps the
// modulo from dividing by zero.
const std::string& PageTurn::next() const { return pages_.empty() ? kNone : pages_[(at_ + 1) % pages_.size()]; }

void PageTurn::advance() {
  if (!pages_.empty()) at_ = (at_ + 1) % pages_.size();
}

std::uint64_t PageTurn::elements_of(const std::string& page) const {
  const auto found = elements_.find(page);
  return found == elements_.end() ? 0 : found->second;
}

void PageTurn::shown_with(const std::string& page, std::uint64_t elements) { elements_[page] = elements; }

}  // namespace vd::shell
