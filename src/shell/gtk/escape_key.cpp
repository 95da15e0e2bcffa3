/*
 * Calls back on each Escape key press in a window and lets every other key through.
 */
#include "shell/gtk/escape_key.hpp"

namespace vd::shell::gtk {

namespace {

using Pressed = std::function<void()>;

gboolean on_key_pressed(GtkEventControllerKey*, guint keyval, guint, GdkModifierType, gpointer data) {
  if (keyval != GDK_KEY_Escape) return FALSE;
  (*static_cast<Pressed*>(data))();
  return TRUE;
}

}  // namespace

void capture_escape(GtkWidget* window, std::function<void()> pressed) {
  GtkEventController* keys = gtk_event_controller_key_new();
  gtk_event_controller_set_propagation_phase(keys, GTK_PHASE_CAPTURE);
  // The signal closure owns the heap copy of the callback; its destroy notify deletes it when the
  // handler goes, so the callback's captures must stay valid until then.
  g_signal_connect_data(keys, "key-pressed", G_CALLBACK(on_key_pressed), new Pressed(std::move(pressed)),
                        [](gpointer p, GClosure*) { delete static_cast<Pressed*>(p); }, G_CONNECT_DEFAULT);
  gtk_widget_add_controller(window, keys);
}

}  // namespace vd::shell::gtk
