/*
 * Registers one GAction on the application for each entry of kRemoteActions and connects them all
 * to a single handler, which turns the parameter into text and passes it to the host under the
 * action's name. The handler keeps the bare address of the host, so the host must outlive the
 * actions.
 */
#include "gtk/remote_actions.hpp"

#include <string>

namespace vd::shell::gtk {

namespace {

void on_remote_action(GSimpleAction* action, GVariant* parameter, gpointer host) {
  // GApplication refuses a call whose parameter is not of the action's type before it gets here.
  std::string text;
  if (parameter && g_variant_is_of_type(parameter, G_VARIANT_TYPE_STRING)) {
    text = g_variant_get_string(parameter, nullptr);
  } else if (parameter && g_variant_is_of_type(parameter, G_VARIANT_TYPE_DOUBLE)) {
    // g_ascii_dtostr writes a point in any locale: 0.5 becomes "0.5", also where the locale would
    // print "0,5".
    char number[G_ASCII_DTOSTR_BUF_SIZE];
    text = g_ascii_dtostr(number, sizeof number, g_variant_get_double(parameter));
  }
  static_cast<Host*>(host)->remote_action(g_action_get_name(G_ACTION(action)), text);
}

const GVariantType* parameter_type(RemoteAction::Takes takes) {
  switch (takes) {
    case RemoteAction::Takes::Text:
      return G_VARIANT_TYPE_STRING;
    case RemoteAction::Takes::Number:
      return G_VARIANT_TYPE_DOUBLE;
    case RemoteAction::Takes::Nothing:
      break;
  }
  return nullptr;
}

}  // namespace

void install_remote_actions(GtkApplication* application, Host& host) {
  for (const auto& remote : kRemoteActions) {
    const std::string name(remote.name);
    GSimpleAction* action = g_simple_action_new(name.c_str(), parameter_type(remote.takes));
    g_signal_connect(action, "activate", G_CALLBACK(on_remote_action), &host);
    g_action_map_add_action(G_ACTION_MAP(application), G_ACTION(action));
    // The action map took its own reference, so the one from g_simple_action_new is given up.
    g_object_unref(action);
  }
}

}  // namespace vd::shell::gtk
