#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <vector>

namespace vd::shell {

// The addresses the address setting names: one, or several separated by white space, shown in turn.
std::vector<std::string> turn_addresses(std::string_view url);

// The pages shown in turn, one a tick, the first again after the last. With one page every tick shows
// that page, as a single address always has.
class PageTurn {
 public:
  // How long before its turn the next page is loaded unseen: time for it to load and settle, and at
  // most half the period, so that it is not loaded before the page it replaces has had its turn.
  static constexpr std::chrono::milliseconds kMostLead{15000};
  static std::chrono::milliseconds lead(std::chrono::milliseconds period);

  // Takes the setting's text; a changed list starts again at its first page. Returns whether it changed.
  bool set(std::string_view url);
  const std::vector<std::string>& pages() const { return pages_; }
  std::size_t size() const { return pages_.size(); }
  bool several() const { return pages_.size() > 1; }
  // The page whose turn it is, and the one after it; empty when there is no page.
  const std::string& current() const;
  const std::string& next() const;
  // The next page's turn has come (whether it was shown or failed).
  void advance();

  // How many elements a page's document held when it was last shown, 0 when it never was: what a page
  // loaded unseen must come near before it is ready, since another page's count says nothing of it.
  std::uint64_t elements_of(const std::string& page) const;
  void shown_with(const std::string& page, std::uint64_t elements);

 private:
  std::vector<std::string> pages_;
  std::size_t at_ = 0;
  std::map<std::string, std::uint64_t, std::less<>> elements_;
};

}  // namespace vd::shell
