#include "gtk/pointer_hide.hpp"

namespace vd::shell::gtk {

PointerHide::PointerHide(GtkWidget* window, std::function<void()> moved)
    : window_(window),
      moved_(std::move(moved)),
      motion_(gtk_event_controller_motion_new()),
      blank_(gdk_cursor_new_from_name("none", nullptr)) {
  // Held, so that its handlers can still be disconnected once GTK has destroyed the window.
  g_object_ref(motion_);
  // Seen before any widget inside, the web views included, can keep the movement to itself.
  gtk_event_controller_set_propagation_phase(motion_, GTK_PHASE_CAPTURE);
  signals_.connect(motion_, "enter", G_CALLBACK(on_motion), this);
  signals_.connect(motion_, "motion", G_CALLBACK(on_motion), this);
  gtk_widget_add_controller(window_, motion_);
  signals_.connect(window_, "destroy", G_CALLBACK(on_destroy), this);
}

PointerHide::~PointerHide() {
  if (window_) hide(false);
  signals_.clear();
  view_signals_.clear();
  for (auto& [view, cursor] : views_) {
    g_clear_object(&cursor);
    g_object_unref(view);
  }
  g_object_unref(motion_);
  g_clear_object(&blank_);
}

void PointerHide::add_view(GtkWidget* view) {
  if (views_.count(view)) return;
  views_.emplace(GTK_WIDGET(g_object_ref(view)), nullptr);
  auto signals = std::make_unique<Signals>();
  signals->connect(view, "notify::cursor", G_CALLBACK(on_view_cursor), this);
  view_signals_[view] = std::move(signals);
  if (hidden_) blank(view);
}

void PointerHide::remove_view(GtkWidget* view) {
  auto it = views_.find(view);
  if (it == views_.end()) return;
  view_signals_.erase(view);
  if (hidden_) unblank(view);
  g_clear_object(&it->second);
  views_.erase(it);
  g_object_unref(view);
}

void PointerHide::hide(bool hidden) {
  if (hidden == hidden_ || !window_) return;
  hidden_ = hidden;
  for (auto& [view, cursor] : views_) {
    if (hidden)
      blank(view);
    else
      unblank(view);
  }
  // GTK takes the cursor from the widget it last saw the pointer enter: for a window that opened under a
  // pointer that has not moved since, that may be the window itself, laid out before the views were.
  gtk_widget_set_cursor(window_, hidden ? blank_ : nullptr);
}

void PointerHide::blank(GtkWidget* view) {
  g_set_object(&views_[view], gtk_widget_get_cursor(view));
  gtk_widget_set_cursor(view, blank_);
}

void PointerHide::unblank(GtkWidget* view) {
  // The page's cursor at once, not the default one until WebKit answers the movement.
  GdkCursor*& kept = views_[view];
  gtk_widget_set_cursor(view, kept);
  g_clear_object(&kept);
}

void PointerHide::on_motion(GtkEventControllerMotion* motion, double x, double y, gpointer data) {
  auto* self = static_cast<PointerHide*>(data);
  // GTK's own crossings, made when the widgets under a resting pointer change (a content view covering
  // the page), come without an event and at the position of some earlier movement: only the pointer's
  // own events tell where it is.
  if (!gtk_event_controller_get_current_event(GTK_EVENT_CONTROLLER(motion))) return;
  // Crossings report a position too, the same one again under a still pointer; only a new one moved.
  if (self->seen_ && x == self->x_ && y == self->y_) return;
  self->seen_ = true;
  self->x_ = x;
  self->y_ = y;
  self->moved_();
}

// WebKit sets the view's cursor in answer to a movement, which shows the pointer first; should it ever
// set one under a resting pointer, that cursor waits for the next movement.
void PointerHide::on_view_cursor(GObject* object, GParamSpec*, gpointer data) {
  auto* self = static_cast<PointerHide*>(data);
  GtkWidget* view = GTK_WIDGET(object);
  GdkCursor* cursor = gtk_widget_get_cursor(view);
  if (!self->hidden_ || !self->window_ || cursor == self->blank_) return;
  g_set_object(&self->views_[view], cursor);
  gtk_widget_set_cursor(view, self->blank_);
}

void PointerHide::on_destroy(GtkWidget*, gpointer data) {
  auto* self = static_cast<PointerHide*>(data);
  self->window_ = nullptr;
}

}  // namespace vd::shell::gtk
