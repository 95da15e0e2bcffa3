/*
 * Splits a version text into three numbers and optional pre-release and build parts, giving
 * nullopt at the first part that breaks the form. parse_semver() cuts off the build part, then the
 * pre-release, and reads the numbers from what is left; number() and identifiers() check the
 * pieces.
 */
#include "config/semver.hpp"

#include <algorithm>
#include <charconv>

namespace vd::config {
namespace {

bool is_digit(char c) { return c >= '0' && c <= '9'; }
bool is_ident_char(char c) { return is_digit(c) || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '-'; }
bool all_digits(std::string_view s) { return std::all_of(s.begin(), s.end(), is_digit); }

std::optional<std::uint64_t> number(std::string_view s) {
  // "0" passes but "01" does not; a sign or an empty piece is refused too.
  if (s.empty() || !all_digits(s) || (s.size() > 1 && s[0] == '0')) return std::nullopt;
  std::uint64_t v = 0;
  const auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
  // The text is all digits by now, so this catches values too large for 64 bits.
  if (ec != std::errc() || end != s.data() + s.size()) return std::nullopt;
  return v;
}

// Dot-separated non-empty identifiers; pre-release numbers take no leading zero.
bool identifiers(std::string_view s, bool pre_release) {
  if (s.empty()) return false;
  for (;;) {
    const auto dot = s.find('.');
    const auto id = s.substr(0, dot);
    if (id.empty() || !std::all_of(id.begin(), id.end(), is_ident_char)) return false;
    if (pre_release && all_digits(id) && id.size() > 1 && id[0] == '0') return false;
    if (dot == std::string_view::npos) return true;
    // After a final dot nothing is left, and the next round refuses the empty identifier: "a."
    // fails.
    s.remove_prefix(dot + 1);
  }
}

}  // namespace

std::optional<SemVer> parse_semver(std::string_view text) {
  SemVer v;
  // Build is cut first because it may contain hyphens: in "1.2.3+a-b" the hyphen starts no
  // pre-release.
  if (const auto plus = text.find('+'); plus != std::string_view::npos) {
    v.build = text.substr(plus + 1);
    if (!identifiers(v.build, false)) return std::nullopt;
    text = text.substr(0, plus);
  }
  if (const auto minus = text.find('-'); minus != std::string_view::npos) {
    v.pre_release = text.substr(minus + 1);
    if (!identifiers(v.pre_release, true)) return std::nullopt;
    text = text.substr(0, minus);
  }
  const auto dot1 = text.find('.');
  if (dot1 == std::string_view::npos) return std::nullopt;
  const auto dot2 = text.find('.', dot1 + 1);
  if (dot2 == std::string_view::npos) return std::nullopt;
  const auto major = number(text.substr(0, dot1));
  const auto minor = number(text.substr(dot1 + 1, dot2 - dot1 - 1));
  const auto patch = number(text.substr(dot2 + 1));
  if (!major || !minor || !patch) return std::nullopt;
  v.major = *major;
  v.minor = *minor;
  v.patch = *patch;
  return v;
}

}  // namespace vd::config
