/*
 * Replaces a widget's own drop controllers with one GtkDropTarget for file lists and turns its
 * signals into JSON events. take_drops stores the callback on the target itself, and the signal
 * handlers fetch it from there, so they need no user data. Enter, motion and drop send paths and a
 * position; leave sends an empty object.
 */
#include "gtk/drop_handler.hpp"

#include <vector>

namespace vd::shell::gtk {

namespace {

// Gives an empty array, not an error, when the value is missing or holds another type, so
// listeners can always read "paths" as a list.
Json paths_of(const GValue* value) {
  auto paths = Json::array();
  if (!value || !G_VALUE_HOLDS(value, GDK_TYPE_FILE_LIST)) return paths;
  auto* files = static_cast<GdkFileList*>(g_value_get_boxed(value));
  if (!files) return paths;
  GSList* list = gdk_file_list_get_files(files);
  for (GSList* item = list; item; item = item->next) {
    GFile* file = G_FILE(item->data);
    // A link has no local path; its address stands in for one.
    char* text = g_file_get_path(file);
    if (!text) text = g_file_get_uri(file);
    if (text) paths.push_back(text);
    g_free(text);
  }
  // Only the list cells are ours to free; the GFile objects still belong to the file list.
  g_slist_free(list);
  return paths;
}

Json payload(GtkDropTarget* target, const GValue* value, double x, double y) {
  // Enter and motion pass null and use the preloaded value, which stays null until loading ends,
  // so early events may carry no paths.
  if (!value) value = gtk_drop_target_get_value(target);
  return {{"paths", paths_of(value)}, {"position", {{"x", x}, {"y", y}}}};
}

DropEmit& emitter(GtkDropTarget* target) {
  return *static_cast<DropEmit*>(g_object_get_data(G_OBJECT(target), "vd-drop-emit"));
}

GdkDragAction on_enter(GtkDropTarget* target, double x, double y, gpointer) {
  emitter(target)(kDragEnterEvent, payload(target, nullptr, x, y));
  return GDK_ACTION_COPY;
}

GdkDragAction on_motion(GtkDropTarget* target, double x, double y, gpointer) {
  emitter(target)(kDragOverEvent, payload(target, nullptr, x, y));
  return GDK_ACTION_COPY;
}

gboolean on_drop(GtkDropTarget* target, const GValue* value, double x, double y, gpointer) {
  emitter(target)(kDropEvent, payload(target, value, x, y));
  return TRUE;
}

void on_leave(GtkDropTarget* target, gpointer) { emitter(target)(kDragLeaveEvent, Json::object()); }

}  // namespace

void take_drops(GtkWidget* view, DropEmit emit) {
  // WebKit would open a dropped file or link in the top-level document.
  std::vector<GtkEventController*> webkit_targets;
  // Matches are collected first because removing a controller changes this list while it is being
  // indexed.
  GListModel* controllers = gtk_widget_observe_controllers(view);
  for (guint i = 0; i < g_list_model_get_n_items(controllers); ++i) {
    auto* controller = GTK_EVENT_CONTROLLER(g_list_model_get_item(controllers, i));
    if (GTK_IS_DROP_TARGET_ASYNC(controller) || GTK_IS_DROP_TARGET(controller))
      webkit_targets.push_back(controller);
    else
      g_object_unref(controller);
  }
  g_object_unref(controllers);
  for (auto* controller : webkit_targets) {
    gtk_widget_remove_controller(view, controller);
    // Drops the reference taken by g_list_model_get_item, which kept the controller valid through
    // its removal.
    g_object_unref(controller);
  }

  GtkDropTarget* target = gtk_drop_target_new(GDK_TYPE_FILE_LIST, GDK_ACTION_COPY);
  // The paths are known while the drag still hovers, not only at the drop.
  gtk_drop_target_set_preload(target, TRUE);
  g_object_set_data_full(G_OBJECT(target), "vd-drop-emit", new DropEmit(std::move(emit)),
                         [](gpointer p) { delete static_cast<DropEmit*>(p); });
  g_signal_connect(target, "enter", G_CALLBACK(on_enter), nullptr);
  g_signal_connect(target, "motion", G_CALLBACK(on_motion), nullptr);
  g_signal_connect(target, "drop", G_CALLBACK(on_drop), nullptr);
  g_signal_connect(target, "leave", G_CALLBACK(on_leave), nullptr);
  // The widget takes ownership of the target here, so the callback is deleted when the target is
  // finalized.
  gtk_widget_add_controller(view, GTK_EVENT_CONTROLLER(target));
}

}  // namespace vd::shell::gtk
