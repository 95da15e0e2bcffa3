/*
 * Answers whether a page may make a call, by matching window labels, web view labels and page
 * addresses against glob patterns. The constructor compiles the allowed and denied tables into
 * parallel tables of patterns, in the same order, and check() walks both by index: some allowed
 * grant must fit and no denied one may. url_in_scope() stands apart from this: it takes a scope's
 * own entries and compiles their patterns during the call.
 */
#include "config/acl.hpp"

#include <glib.h>

#include <algorithm>
#include <stdexcept>
#include <utility>

namespace vd::config {
namespace {

struct PatternFree {
  void operator()(GPatternSpec* p) const { g_pattern_spec_free(p); }
};
using Pattern = std::unique_ptr<GPatternSpec, PatternFree>;

Pattern compile(const std::string& glob, std::string_view what) {
  if (glob.empty()) throw std::invalid_argument("empty " + std::string(what) + " pattern");
  return Pattern(g_pattern_spec_new(glob.c_str()));
}

bool matches(const Pattern& p, const std::string& text) { return g_pattern_spec_match_string(p.get(), text.c_str()); }

bool any_matches(const std::vector<Pattern>& patterns, const std::string& text) {
  return std::any_of(patterns.begin(), patterns.end(), [&](const Pattern& p) { return matches(p, text); });
}

struct CompiledGrant {
  Pattern remote;
  std::vector<Pattern> windows;
  std::vector<Pattern> webviews;
};

// The remote pattern stays null for a local grant, so it may be matched only after the grant is
// known to be remote, as fits() does.
CompiledGrant compile(const Grant& g) {
  CompiledGrant c;
  if (g.origin == OriginKind::Remote) c.remote = compile(g.remote_pattern, "remote address");
  for (const auto& w : g.windows) c.windows.push_back(compile(w, "window"));
  for (const auto& w : g.webviews) c.webviews.push_back(compile(w, "web view"));
  return c;
}

using CompiledTable = std::map<std::string, std::vector<CompiledGrant>, std::less<>>;

CompiledTable compile(const GrantTable& table) {
  CompiledTable out;
  for (const auto& [key, grants] : table) {
    // Creates the key even for an empty grant list, so each key of the source table is found here
    // too; check() uses the result of that lookup without testing it.
    auto& list = out[key];
    for (const auto& g : grants) list.push_back(compile(g));
  }
  return out;
}

struct Call {
  const std::string& window;
  const std::string& webview;
  const Origin& origin;
};

// One matching label is enough, window or web view. A grant with both lists empty fits no call,
// whatever its origin.
bool fits(const Grant& g, const CompiledGrant& c, const Call& call) {
  if (g.origin != call.origin.kind) return false;
  if (g.origin == OriginKind::Remote && !matches(c.remote, call.origin.url)) return false;
  return any_matches(c.windows, call.window) || any_matches(c.webviews, call.webview);
}

}  // namespace

struct PermissionAuthority::Impl {
  GrantTable allowed;
  GrantTable denied;
  CompiledTable allowed_patterns;
  CompiledTable denied_patterns;
  std::map<std::uint64_t, ScopeValues> command_scopes;
  std::map<std::string, ScopeValues, std::less<>> global_scopes;
};

PermissionAuthority::PermissionAuthority(GrantTable allowed, GrantTable denied,
                                         std::map<std::uint64_t, ScopeValues> command_scopes,
                                         std::map<std::string, ScopeValues> global_scopes)
    : impl_(std::make_unique<Impl>()) {
  // Compiled before the tables are moved from; the other order would compile moved-from tables.
  impl_->allowed_patterns = compile(allowed);
  impl_->denied_patterns = compile(denied);
  impl_->allowed = std::move(allowed);
  impl_->denied = std::move(denied);
  impl_->command_scopes = std::move(command_scopes);
  // The member map has another comparator type, so it cannot take over the argument as a whole;
  // the values are moved across one by one.
  impl_->global_scopes.insert(std::make_move_iterator(global_scopes.begin()),
                              std::make_move_iterator(global_scopes.end()));
}

PermissionAuthority::PermissionAuthority(PermissionAuthority&&) noexcept = default;
PermissionAuthority& PermissionAuthority::operator=(PermissionAuthority&&) noexcept = default;
PermissionAuthority::~PermissionAuthority() = default;

std::optional<std::vector<Grant>> PermissionAuthority::check(std::string_view key, std::string_view window,
                                                             std::string_view webview, const Origin& origin) const {
  // Call holds references, so these strings must live as long as it does.
  const std::string window_label(window);
  const std::string webview_label(webview);
  const Call call{window_label, webview_label, origin};

  const auto allowed = impl_->allowed.find(std::string(key));
  if (allowed == impl_->allowed.end()) return std::nullopt;
  // The compiled table has the same keys and order, so index i names the same grant in both. Its
  // comparator accepts a string_view, while the plain GrantTable needs a std::string for the
  // lookup.
  const auto& patterns = impl_->allowed_patterns.find(key)->second;
  std::vector<Grant> granted;
  for (std::size_t i = 0; i < allowed->second.size(); ++i) {
    if (fits(allowed->second[i], patterns[i], call)) granted.push_back(allowed->second[i]);
  }
  if (granted.empty()) return std::nullopt;

  // A denied entry that fits the call the same way refuses it, whatever the allowed table grants.
  if (const auto denied = impl_->denied.find(std::string(key)); denied != impl_->denied.end()) {
    const auto& denied_patterns = impl_->denied_patterns.find(key)->second;
    for (std::size_t i = 0; i < denied->second.size(); ++i) {
      if (fits(denied->second[i], denied_patterns[i], call)) return std::nullopt;
    }
  }
  return granted;
}

// The result points into the stored map, so it must not outlive the data this object owns.
const ScopeValues* PermissionAuthority::command_scope(std::uint64_t id) const {
  const auto it = impl_->command_scopes.find(id);
  return it == impl_->command_scopes.end() ? nullptr : &it->second;
}

const ScopeValues* PermissionAuthority::global_scope(std::string_view service) const {
  const auto it = impl_->global_scopes.find(service);
  return it == impl_->global_scopes.end() ? nullptr : &it->second;
}

const GrantTable& PermissionAuthority::allowed() const { return impl_->allowed; }
const GrantTable& PermissionAuthority::denied() const { return impl_->denied; }

std::string refusal_text(std::string_view key) { return "Command " + std::string(key) + " not allowed by ACL"; }

namespace {

bool any_url_matches(const std::vector<nlohmann::json>& entries, const std::string& url) {
  for (const auto& entry : entries) {
    // Entries without a non-empty string under "url" are passed over: in either list they match
    // nothing.
    if (!entry.is_object()) continue;
    const auto it = entry.find("url");
    if (it == entry.end() || !it->is_string()) continue;
    const auto& glob = it->get_ref<const std::string&>();
    if (glob.empty()) continue;
    // A star in a GLib pattern also matches slashes, and the pattern must cover the whole address.
    if (matches(Pattern(g_pattern_spec_new(glob.c_str())), url)) return true;
  }
  return false;
}

}  // namespace

bool url_in_scope(const ScopeValues& scope, std::string_view url) {
  const std::string text(url);
  // With "tel:*" allowed and "tel:1*" denied, "tel:25" passes and "tel:12" does not. An empty
  // allow list refuses every address.
  return any_url_matches(scope.allow, text) && !any_url_matches(scope.deny, text);
}

}  // namespace vd::config
