#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace vd::config {

struct SemVer {
  std::uint64_t major = 0;
  std::uint64_t minor = 0;
  std::uint64_t patch = 0;
  std::string pre_release;  // dot-separated identifiers, without the leading "-"
  std::string build;        // dot-separated identifiers, without the leading "+"
  bool operator==(const SemVer&) const = default;
};

// Strict "MAJOR.MINOR.PATCH[-PRE][+BUILD]"; nullopt for anything else.
std::optional<SemVer> parse_semver(std::string_view text);

}  // namespace vd::config
