#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

#include "config/semver.hpp"
#include "config/url.hpp"

namespace vd::config {

struct Identity {
  std::string name;
  std::string version;
  std::string identifier;  // reverse-domain; names the application data directory
  std::optional<std::string> main_binary_name;
};

struct PackageInfo {
  std::string name;
  SemVer version;
  std::vector<std::string> authors;
  std::string description;
  std::string package_name;
};

enum class Theme { Light, Dark };
enum class TitleBarStyle { Visible, Transparent, Overlay };

struct Rgba {
  std::uint8_t r, g, b, a;
};

struct WindowConfig {
  std::string label;
  bool create;
  std::string page;  // relative to the application's own content
  std::string title;
  double width;
  double height;
  std::optional<double> x;
  std::optional<double> y;
  bool center;
  std::optional<double> min_width;
  std::optional<double> min_height;
  std::optional<double> max_width;
  std::optional<double> max_height;
  bool prevent_overflow;
  bool resizable;
  bool maximizable;
  bool minimizable;
  bool closable;
  bool fullscreen;
  bool maximized;
  bool focus;
  bool visible;
  bool decorations;
  TitleBarStyle title_bar_style;
  bool hidden_title;
  bool shadow;
  bool transparent;
  bool always_on_top;
  bool always_on_bottom;
  bool visible_on_all_workspaces;
  bool content_protected;
  bool skip_taskbar;
  std::optional<Theme> theme;  // unset: follow the system
  bool drag_drop;              // files dropped on the web view are taken by the shell
  bool zoom_hotkeys;
  bool incognito;
  bool javascript;
  std::optional<bool> devtools;  // unset: the shell's default for the build
  std::optional<Rgba> background_color;
  std::optional<std::string> user_agent;
  std::optional<std::string> proxy_url;
  std::optional<std::string> parent;
  std::optional<std::string> additional_browser_args;
  std::optional<std::vector<std::string>> window_effects;
};

struct BuildConfig {
  std::string frontend_dist;  // the web build output, relative to the host sources
  Url dev_url;                // recorded only; this host never loads from it
  std::optional<std::string> before_dev_command;
  std::optional<std::string> before_build_command;
  std::optional<std::string> before_bundle_command;
};

struct BundleConfig {
  std::vector<std::string> icons;
  std::optional<std::string> publisher;
  std::optional<std::string> homepage;
  std::optional<std::string> copyright;
  std::optional<std::string> license;
  std::optional<std::string> category;
  std::optional<std::string> short_description;
  std::optional<std::string> long_description;
};

struct AssetProtocol {
  bool enabled;
  std::vector<std::string> scope;
};

struct TrayConfig {
  std::string icon_path;
};

struct SecurityConfig {
  std::optional<std::string> csp;
  std::optional<std::string> dev_csp;
  bool keep_csp_unmodified;  // leave a configured policy exactly as written
  bool freeze_prototype;
  AssetProtocol asset_protocol;
  std::optional<std::string> isolation_dir;  // unset: calls reach the bridge directly
  std::map<std::string, std::string> headers;
  std::vector<nlohmann::json> capabilities;
  bool global_bridge_object;
  bool macos_private_api;
  bool linux_app_id;
  std::optional<TrayConfig> tray;
  std::map<std::string, nlohmann::json> service_settings;
};

inline constexpr std::uint32_t kIconSize = 32;

struct WindowIcon {
  std::uint32_t width;
  std::uint32_t height;
  std::array<std::uint8_t, kIconSize * kIconSize * 4> rgba;  // row-major, straight alpha
};

struct AppConfig {
  Identity identity;
  PackageInfo package;
  std::vector<WindowConfig> windows;
  BuildConfig build;
  BundleConfig bundle;
  SecurityConfig security;
  WindowIcon default_window_icon;
};

}  // namespace vd::config
