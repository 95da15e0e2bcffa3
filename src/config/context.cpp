/*
 * Builds the configuration, the permission rules and the asset reference that the application
 * starts from. generate_context() drives it: app_config() gathers the parts from the small
 * builders above it, then authority() compiles the grants and scopes. Constants that need parsing
 * are checked on the way, so a bad one surfaces as an exception instead of a half-filled context.
 */
#include "config/context.hpp"

#include <stdexcept>
#include <string_view>

#include "config/permission_table.hpp"
#include "config/version.hpp"
#include "config/window_icon.hpp"

namespace vd::config {
namespace {

// Shared by the window title, the identity and the package, so a change here shows in all three.
constexpr std::string_view kName = "Vellmark - Display";
constexpr std::string_view kDevUrl = "http://localhost:1420/";

SemVer version() {
  // The identity stores the same constant unparsed, so the two forms of the version cannot differ.
  auto v = parse_semver(kVersion);
  if (!v) throw std::runtime_error("bad built-in version " + std::string(kVersion));
  return *v;
}

Url dev_url() {
  auto url = parse_url(kDevUrl);
  // The address is only recorded, yet it must still parse, or no context is made.
  if (!url) throw std::runtime_error("bad built-in development address " + std::string(kDevUrl));
  return *url;
}

// The label must equal the window name in page_grants(), whose grants match by label; renaming it
// here alone would leave this window's page without them.
WindowConfig main_window() {
  // Designated initialisers have to follow the member order of WindowConfig. A member left out is
  // no error but becomes false, zero or unset, so a new field whose default differs needs a line
  // here.
  return {
      .label = "main",
      .create = true,
      .page = "index.html",
      .title = std::string(kName),
      .width = 800.0,
      .height = 600.0,
      .x = std::nullopt,
      .y = std::nullopt,
      .center = false,
      .min_width = std::nullopt,
      .min_height = std::nullopt,
      .max_width = std::nullopt,
      .max_height = std::nullopt,
      .prevent_overflow = false,
      .resizable = true,
      .maximizable = true,
      .minimizable = true,
      .closable = true,
      .fullscreen = false,
      .maximized = false,
      .focus = true,
      .visible = true,
      .decorations = true,
      .title_bar_style = TitleBarStyle::Visible,
      .hidden_title = false,
      .shadow = true,
      .transparent = false,
      .always_on_top = false,
      .always_on_bottom = false,
      .visible_on_all_workspaces = false,
      .content_protected = false,
      .skip_taskbar = false,
      .theme = std::nullopt,
      .drag_drop = true,
      .zoom_hotkeys = false,
      .incognito = false,
      .javascript = true,
      .devtools = std::nullopt,
      .background_color = std::nullopt,
      .user_agent = std::nullopt,
      .proxy_url = std::nullopt,
      .parent = std::nullopt,
      .additional_browser_args = std::nullopt,
      .window_effects = std::nullopt,
  };
}

SecurityConfig security() {
  return {
      .csp = std::nullopt,
      .dev_csp = std::nullopt,
      .keep_csp_unmodified = false,
      .freeze_prototype = false,
      .asset_protocol = {.enabled = false, .scope = {}},
      .isolation_dir = std::nullopt,
      .headers = {},
      .capabilities = {},
      .global_bridge_object = false,
      .macos_private_api = false,
      .linux_app_id = false,
      .tray = std::nullopt,
      .service_settings = {},
  };
}

AppConfig app_config() {
  return {
      .identity = {.name = std::string(kName),
                   .version = std::string(kVersion),
                   .identifier = "com.vellmark.vellmark-display",
                   .main_binary_name = std::nullopt},
      .package = {.name = std::string(kName),
                  .version = version(),
                  .authors = {"Mara Vellmark"},
                  .description = "",
                  .package_name = "vellmark-display"},
      .windows = {main_window()},
      .build = {.frontend_dist = "../dist",
                .dev_url = dev_url(),
                .before_dev_command = std::nullopt,
                .before_build_command = std::nullopt,
                .before_bundle_command = std::nullopt},
      .bundle = {.icons = {"icons/32x32.png", "icons/128x128.png", "icons/128x128@2x.png", "icons/icon.icns",
                           "icons/icon.ico"},
                 .publisher = std::nullopt,
                 .homepage = std::nullopt,
                 .copyright = std::nullopt,
                 .license = std::nullopt,
                 .category = std::nullopt,
                 .short_description = std::nullopt,
                 .long_description = std::nullopt},
      .security = security(),
      .default_window_icon = make_window_icon(),
  };
}

PermissionAuthority authority() {
  try {
    // The two empty maps are the denied table and the command scopes: no deny entry refuses a
    // call, and command_scope() gives nullptr for any id.
    return PermissionAuthority(page_grants(), {}, {}, global_scopes());
  } catch (const std::invalid_argument& e) {
    // The constructor reports an empty pattern as std::invalid_argument, while callers of
    // generate_context() are promised std::runtime_error.
    throw std::runtime_error(std::string("bad built-in permission pattern: ") + e.what());
  }
}

}  // namespace

Context generate_context() {
  AppConfig config = app_config();
  PermissionAuthority acl = authority();
  // The asset set is held by address only and must outlive the context.
  return {std::move(config), std::move(acl), &content::embedded_assets()};
}

}  // namespace vd::config
