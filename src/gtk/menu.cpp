/*
 * Builds the menu bar and installs the actions behind it. The menu items carry only action names:
 * "app." names resolve to actions on the application, "win." names to those on the window, so the
 * whole menu works only once both installers have run. Items, shortcuts and handlers meet through
 * these strings alone, and a misspelt one still compiles. The editing actions look up the focused
 * web view at each press, while the other window actions act on the window passed as their data.
 */
#include "gtk/menu.hpp"

#include <webkit/webkit.h>

#include <string>

namespace vd::shell::gtk {

namespace {

struct AboutInfo {
  std::string name;
  std::string version;
};

void add_item(GMenu* section, const char* label, const char* action) { g_menu_append(section, label, action); }

// The returned pointer is borrowed: after the unref only the parent's link keeps the new menu
// alive, so it serves for filling while the bar lives.
GMenu* submenu(GMenu* bar, const char* label) {
  GMenu* menu = g_menu_new();
  g_menu_append_submenu(bar, label, G_MENU_MODEL(menu));
  g_object_unref(menu);
  return menu;
}

// Borrowed in the same way as a submenu; the null label gives a group without a heading.
GMenu* section(GMenu* menu) {
  GMenu* part = g_menu_new();
  g_menu_append_section(menu, nullptr, G_MENU_MODEL(part));
  g_object_unref(part);
  return part;
}

void on_about(GSimpleAction*, GVariant*, gpointer data) {
  auto* info = static_cast<AboutInfo*>(data);
  GtkApplication* application = GTK_APPLICATION(g_application_get_default());
  // With no active window the dialog opens without a parent.
  GtkWindow* parent = application ? gtk_application_get_active_window(application) : nullptr;
  gtk_show_about_dialog(parent, "program-name", info->name.c_str(), "version", info->version.c_str(), "title",
                        ("About " + info->name).c_str(), nullptr);
}

// Ends the main loop directly, without the close request that on_close sends to its window.
void on_quit(GSimpleAction*, GVariant*, gpointer) {
  if (auto* application = g_application_get_default()) g_application_quit(application);
}

// GTK reads keys up to a null pointer, so at most two shortcuts fit per action.
struct Accel {
  const char* action;
  const char* keys[3];
};

constexpr Accel kAccels[] = {
    {"app.quit", {"<Control>q", nullptr}},  {"win.close", {"<Control>w", nullptr}},
    {"win.undo", {"<Control>z", nullptr}},  {"win.redo", {"<Control><Shift>z", nullptr}},
    {"win.cut", {"<Control>x", nullptr}},   {"win.copy", {"<Control>c", nullptr}},
    {"win.paste", {"<Control>v", nullptr}}, {"win.select-all", {"<Control>a", nullptr}},
    {"win.fullscreen", {"F11", nullptr}},   {"win.minimize", {"<Control>m", nullptr}},
};

// The web view that holds the window's focus: the one seen, the display page's or the configured page's.
WebKitWebView* focused_view(GtkWindow* window) {
  // Climbs from the focused widget, which may be a child of the view; with no focus the loop body
  // never runs.
  for (GtkWidget* widget = gtk_window_get_focus(window); widget; widget = gtk_widget_get_parent(widget)) {
    if (WEBKIT_IS_WEB_VIEW(widget)) return WEBKIT_WEB_VIEW(widget);
  }
  return nullptr;
}

// The window takes up the single data pointer, so the command comes as a template argument. With
// no web view in focus the press does nothing.
template <const char* Command>
void on_edit(GSimpleAction*, GVariant*, gpointer window) {
  if (WebKitWebView* view = focused_view(GTK_WINDOW(window))) webkit_web_view_execute_editing_command(view, Command);
}

// Named arrays, because a string literal cannot be a template argument.
constexpr char kUndo[] = "Undo";
constexpr char kRedo[] = "Redo";
constexpr char kCut[] = "Cut";
constexpr char kCopy[] = "Copy";
constexpr char kPaste[] = "Paste";
constexpr char kSelectAll[] = "SelectAll";

void on_close(GSimpleAction*, GVariant*, gpointer window) { gtk_window_close(GTK_WINDOW(window)); }
void on_minimize(GSimpleAction*, GVariant*, gpointer window) { gtk_window_minimize(GTK_WINDOW(window)); }
void on_maximize(GSimpleAction*, GVariant*, gpointer data) {
  GtkWindow* window = GTK_WINDOW(data);
  gtk_window_is_maximized(window) ? gtk_window_unmaximize(window) : gtk_window_maximize(window);
}
// F11 and the menu item share this toggle, so the same press enters and leaves full screen.
void on_fullscreen(GSimpleAction*, GVariant*, gpointer data) {
  GtkWindow* window = GTK_WINDOW(data);
  gtk_window_is_fullscreen(window) ? gtk_window_unfullscreen(window) : gtk_window_fullscreen(window);
}

}  // namespace

void install_default_menu(GtkApplication* application, const config::Identity& identity) {
  auto* info = new AboutInfo{identity.name, identity.version};
  // The application owns info and deletes it at its own end, so the pointer given to on_about
  // stays valid while the action can fire.
  g_object_set_data_full(G_OBJECT(application), "vd-about", info,
                         [](gpointer p) { delete static_cast<AboutInfo*>(p); });
  const GActionEntry entries[] = {
      {"about", on_about, nullptr, nullptr, nullptr, {}},
      {"quit", on_quit, nullptr, nullptr, nullptr, {}},
  };
  g_action_map_add_action_entries(G_ACTION_MAP(application), entries, G_N_ELEMENTS(entries), info);

  GMenu* bar = g_menu_new();
  GMenu* app_menu = submenu(bar, identity.name.c_str());
  add_item(section(app_menu), ("About " + identity.name).c_str(), "app.about");
  add_item(section(app_menu), "Quit", "app.quit");

  add_item(submenu(bar, "File"), "Close Window", "win.close");

  GMenu* edit = submenu(bar, "Edit");
  GMenu* history = section(edit);
  add_item(history, "Undo", "win.undo");
  add_item(history, "Redo", "win.redo");
  GMenu* clipboard = section(edit);
  add_item(clipboard, "Cut", "win.cut");
  add_item(clipboard, "Copy", "win.copy");
  add_item(clipboard, "Paste", "win.paste");
  add_item(clipboard, "Select All", "win.select-all");

  add_item(submenu(bar, "View"), "Full Screen", "win.fullscreen");

  GMenu* window = submenu(bar, "Window");
  GMenu* size = section(window);
  add_item(size, "Minimize", "win.minimize");
  add_item(size, "Maximize", "win.maximize");
  add_item(section(window), "Close Window", "win.close");

  add_item(submenu(bar, "Help"), ("About " + identity.name).c_str(), "app.about");

  gtk_application_set_menubar(application, G_MENU_MODEL(bar));
  g_object_unref(bar);

  for (const auto& accel : kAccels) gtk_application_set_accels_for_action(application, accel.action, accel.keys);
}

void install_window_actions(GtkApplicationWindow* window) {
  const GActionEntry entries[] = {
      {"close", on_close, nullptr, nullptr, nullptr, {}},
      {"minimize", on_minimize, nullptr, nullptr, nullptr, {}},
      {"maximize", on_maximize, nullptr, nullptr, nullptr, {}},
      {"fullscreen", on_fullscreen, nullptr, nullptr, nullptr, {}},
      {"undo", on_edit<kUndo>, nullptr, nullptr, nullptr, {}},
      {"redo", on_edit<kRedo>, nullptr, nullptr, nullptr, {}},
      {"cut", on_edit<kCut>, nullptr, nullptr, nullptr, {}},
      {"copy", on_edit<kCopy>, nullptr, nullptr, nullptr, {}},
      {"paste", on_edit<kPaste>, nullptr, nullptr, nullptr, {}},
      {"select-all", on_edit<kSelectAll>, nullptr, nullptr, nullptr, {}},
  };
  // The window is both the action map and the handlers' data, so each window's actions reach that
  // window.
  g_action_map_add_action_entries(G_ACTION_MAP(window), entries, G_N_ELEMENTS(entries), window);
}

}  // namespace vd::shell::gtk
