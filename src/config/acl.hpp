#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/json.hpp"

namespace vd::config {

enum class OriginKind { Local, Remote };

// The page that makes a call; `url` is its current address.
struct Origin {
  OriginKind kind;
  std::string url;
};

struct Grant {
  OriginKind origin;
  std::string remote_pattern;  // glob on the page address; remote grants only
  std::vector<std::string> windows;
  std::vector<std::string> webviews;
  std::optional<std::uint64_t> scope;
};

struct ScopeValues {
  std::vector<Json> allow;
  std::vector<Json> deny;
};

using GrantTable = std::map<std::string, std::vector<Grant>>;

// Decides which service commands a page may call. Patterns are compiled once here;
// a lookup only matches. Immutable once built, so it needs no lock.
class PermissionAuthority {
 public:
  // Throws std::invalid_argument when a pattern is empty.
  PermissionAuthority(GrantTable allowed, GrantTable denied, std::map<std::uint64_t, ScopeValues> command_scopes,
                      std::map<std::string, ScopeValues> global_scopes);
  PermissionAuthority(PermissionAuthority&&) noexcept;
  PermissionAuthority& operator=(PermissionAuthority&&) noexcept;
  ~PermissionAuthority();

  // The matching grants, or nullopt when the call is refused.
  std::optional<std::vector<Grant>> check(std::string_view key, std::string_view window, std::string_view webview,
                                          const Origin& origin) const;
  const ScopeValues* command_scope(std::uint64_t id) const;         // nullptr when none
  const ScopeValues* global_scope(std::string_view service) const;  // nullptr when none
  const GrantTable& allowed() const;
  const GrantTable& denied() const;

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

std::string refusal_text(std::string_view key);

// Whether `url` may be opened under a scope of objects {"url": glob}: some allow entry
// matches and no deny entry does.
bool url_in_scope(const ScopeValues& scope, std::string_view url);

}  // namespace vd::config
