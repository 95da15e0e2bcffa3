#include "gtk/escape_key.hpp"

namespace vd::shell::gtk {

namespace {

constexpr const char* kWatchKey = "vd-escape-watch";

struct EscapeWatch {
  std::function<void()> pressed;
  // A held key repeats its press; the operator meant one toggle until the key comes up again.
  bool held = false;
};

EscapeWatch* watch_of(gpointer controller) {
  return static_cast<EscapeWatch*>(g_object_get_data(G_OBJECT(controller), kWatchKey));
}

gboolean on_key_pressed(GtkEventControllerKey* keys, guint keyval, guint, GdkModifierType, gpointer) {
  if (keyval != GDK_KEY_Escape) return FALSE;
  EscapeWatch* watch = watch_of(keys);
  if (!watch->held) {
    watch->held = true;
    watch->pressed();
  }
  return TRUE;
}

void on_key_released(GtkEventControllerKey* keys, guint keyval, guint, GdkModifierType, gpointer) {
  if (keyval == GDK_KEY_Escape) watch_of(keys)->held = false;
}

// A key let go while another window had the focus sends no release here.
void on_active_changed(GObject*, GParamSpec*, gpointer keys) { watch_of(keys)->held = false; }

}  // namespace

void capture_escape(GtkWidget* window, std::function<void()> pressed) {
  GtkEventController* keys = gtk_event_controller_key_new();
  gtk_event_controller_set_propagation_phase(keys, GTK_PHASE_CAPTURE);
  g_object_set_data_full(G_OBJECT(keys), kWatchKey, new EscapeWatch{std::move(pressed)},
                         [](gpointer p) { delete static_cast<EscapeWatch*>(p); });
  g_signal_connect(keys, "key-pressed", G_CALLBACK(on_key_pressed), nullptr);
  g_signal_connect(keys, "key-released", G_CALLBACK(on_key_released), nullptr);
  g_signal_connect_object(window, "notify::is-active", G_CALLBACK(on_active_changed), keys, G_CONNECT_DEFAULT);
  gtk_widget_add_controller(window, keys);
}

}  // namespace vd::shell::gtk
