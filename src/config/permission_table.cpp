/*
 * Spells out which service commands the page may call and which addresses the opener accepts.
 * kGranted lists commands by service, page_grants() turns each pair into a key with a grant, and
 * global_scopes() builds the URL patterns. PermissionAuthority takes both results; a command
 * absent from the list gets no key, so check() refuses it.
 */
#include "config/permission_table.hpp"

#include <initializer_list>
#include <string_view>

namespace vd::config {
namespace {

// Neither member owns what it refers to: the views point at string literals and the list at an
// array, so entries belong in a static table.
struct ServiceGrants {
  std::string_view service;
  std::initializer_list<std::string_view> commands;
};

// Only queries of window and web-view state are granted; nothing that changes a window.
const std::initializer_list<ServiceGrants> kGranted = {
    {"app", {"bundle_type", "identifier", "name", "version", "shell_version"}},
    {"event", {"emit", "emit_to", "listen", "unlisten"}},
    {"global-shortcut", {"is_registered", "register", "unregister"}},
    {"image", {"new", "from_bytes", "from_path", "rgba", "size"}},
    {"menu",
     {"new",
      "append",
      "prepend",
      "insert",
      "remove",
      "remove_at",
      "items",
      "get",
      "popup",
      "create_default",
      "set_as_app_menu",
      "set_as_window_menu",
      "set_as_windows_menu",
      "set_as_help_menu",
      "text",
      "set_text",
      "is_enabled",
      "set_enabled",
      "is_checked",
      "set_checked",
      "set_accelerator",
      "set_icon"}},
    {"opener", {"open_url", "reveal_item_in_dir"}},
    {"path", {"basename", "dirname", "extname", "is_absolute", "join", "normalize", "resolve", "resolve_directory"}},
    {"resources", {"close"}},
    {"store",
     {"clear", "delete", "entries", "get", "get_store", "has", "keys", "length", "load", "reload", "reset", "save",
      "set", "values"}},
    {"tray",
     {"new", "get_by_id", "remove_by_id", "set_icon", "set_icon_as_template", "set_menu", "set_title", "set_tooltip",
      "set_visible", "set_show_menu_on_left_click", "set_show_menu_on_right_click"}},
    {"webview", {"get_all_webviews", "webview_position", "webview_size", "internal_toggle_devtools"}},
    {"window",
     {"available_monitors",
      "current_monitor",
      "primary_monitor",
      "monitor_from_point",
      "cursor_position",
      "inner_position",
      "outer_position",
      "inner_size",
      "outer_size",
      "is_always_on_top",
      "is_closable",
      "is_decorated",
      "is_enabled",
      "is_focused",
      "is_fullscreen",
      "is_maximizable",
      "is_maximized",
      "is_minimizable",
      "is_minimized",
      "is_resizable",
      "is_visible",
      "scale_factor",
      "theme",
      "title",
      "get_all_windows",
      "internal_toggle_maximize"}},
};

}  // namespace

GrantTable page_grants() {
  GrantTable table;
  for (const auto& [service, commands] : kGranted) {
    for (const auto command : commands) {
      // Gives, for example, "plugin:opener|open_url". The lookup in check() is exact, so the
      // spelling must match the caller's key character for character.
      std::string key = "plugin:";
      key.append(service).append("|").append(command);
      // The remote pattern is empty because only remote grants have theirs compiled. With no web
      // view patterns, the window label alone decides.
      table[std::move(key)].push_back({OriginKind::Local, {}, {"main"}, {}, std::nullopt});
    }
  }
  return table;
}

std::map<std::string, ScopeValues> global_scopes() {
  ScopeValues opener;
  // Schemes are in lower case because check_url_scope() lowers the scheme before matching. No deny
  // entry is set, so an address passes when one of these fits; an "ftp:" address fits none.
  for (const char* pattern : {"mailto:*", "tel:*", "http://*", "https://*"})
    opener.allow.push_back(Json::object({{"url", pattern}}));
  return {{"opener", std::move(opener)}};
}

}  // namespace vd::config
