#pragma once

#include <gtk/gtk.h>

#include "display/backend.hpp"

namespace vd::shell::gtk {

// Adds the host's remote actions (kRemoteActions) to the application's actions, which GApplication
// offers on the session bus once it is registered there; each is handed to the host as it comes.
void install_remote_actions(GtkApplication* application, Host& host);

}  // namespace vd::shell::gtk
