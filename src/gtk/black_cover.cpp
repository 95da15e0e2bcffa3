/*
 * Covers a window in black and turns a key press or a click into a call of `woken_`. Clicks arrive
 * through a gesture on the cover, keys through a controller on the window, and both end in `wake`,
 * which does nothing unless the cover is shown. Waking does not hide the cover here: that takes a
 * call of `show(false)`.
 */
#include "gtk/black_cover.hpp"

namespace vd::shell::gtk {

namespace {

void draw_black(GtkDrawingArea*, cairo_t* cr, int, int, gpointer) {
  cairo_set_source_rgb(cr, 0, 0, 0);
  cairo_paint(cr);
}

}  // namespace

BlackCover::BlackCover(GtkWidget* window, GtkOverlay* root, std::function<void()> woken)
    : cover_(gtk_drawing_area_new()), woken_(std::move(woken)) {
  gtk_drawing_area_set_draw_func(GTK_DRAWING_AREA(cover_), draw_black, nullptr, nullptr);
  gtk_widget_set_cursor_from_name(cover_, "none");
  gtk_widget_set_visible(cover_, FALSE);
  GtkGesture* click = gtk_gesture_click_new();
  // Any button.
  gtk_gesture_single_set_button(GTK_GESTURE_SINGLE(click), 0);
  g_signal_connect(click, "pressed", G_CALLBACK(on_pressed), this);
  // The widget takes ownership of the controller, so nothing is unreferenced here.
  gtk_widget_add_controller(cover_, GTK_EVENT_CONTROLLER(click));
  gtk_overlay_add_overlay(root, cover_);
  // Before any widget of the window sees a key, the focused web view's page least of all.
  GtkEventController* keys = gtk_event_controller_key_new();
  gtk_event_controller_set_propagation_phase(keys, GTK_PHASE_CAPTURE);
  g_signal_connect(keys, "key-pressed", G_CALLBACK(on_key_pressed), this);
  g_signal_connect(keys, "key-released", G_CALLBACK(on_key_released), this);
  gtk_widget_add_controller(window, keys);
}

void BlackCover::show(bool shown) {
  shown_ = shown;
  gtk_widget_set_visible(cover_, shown);
}

void BlackCover::wake() {
  if (shown_) woken_();
}

gboolean BlackCover::on_key_pressed(GtkEventControllerKey*, guint keyval, guint, GdkModifierType, gpointer data) {
  auto* self = static_cast<BlackCover*>(data);
  if (!self->shown_) return FALSE;
  // Noted before `wake`, since the callback may hide the cover at once and the key's release then
  // has to be recognised without it.
  self->waking_key_ = keyval;
  self->wake();
  return TRUE;
}

gboolean BlackCover::on_key_released(GtkEventControllerKey*, guint keyval, guint, GdkModifierType, gpointer data) {
  auto* self = static_cast<BlackCover*>(data);
  if (self->shown_) return TRUE;
  // With the cover gone, only the waking key's release is swallowed, and only once. Other releases
  // pass on to the window, and 0 means no key is awaited.
  if (keyval != self->waking_key_ || !self->waking_key_) return FALSE;
  self->waking_key_ = 0;
  return TRUE;
}

void BlackCover::on_pressed(GtkGestureClick* click, int, double, double, gpointer data) {
  gtk_gesture_set_state(GTK_GESTURE(click), GTK_EVENT_SEQUENCE_CLAIMED);
  static_cast<BlackCover*>(data)->wake();
}

}  // namespace vd::shell::gtk
