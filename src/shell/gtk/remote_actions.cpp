#include "shell/gtk/remote_actions.hpp"

namespace vd::shell::gtk {

namespace {

void on_remote_action(GSimpleAction* action, GVariant* parameter, gpointer host) {
  // GApplication refuses a call whose parameter is not of the action's type before it gets here.
  const char* text = parameter ? g_variant_get_string(parameter, nullptr) : "";
  static_cast<Host*>(host)->remote_action(g_action_get_name(G_ACTION(action)), text);
}

}  // namespace

void install_remote_actions(GtkApplication* application, Host& host) {
  for (const auto& remote : kRemoteActions) {
    const std::string name(remote.name);
    GSimpleAction* action = g_simple_action_new(name.c_str(), remote.takes_text ? G_VARIANT_TYPE_STRING : nullptr);
    g_signal_connect(action, "activate", G_CALLBACK(on_remote_action), &host);
    g_action_map_add_action(G_ACTION_MAP(application), G_ACTION(action));
    g_object_unref(action);
  }
}

}  // namespace vd::shell::gtk
