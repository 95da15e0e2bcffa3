#include "shell/gtk/pointer_hide.hpp"

namespace vd::shell::gtk {

namespace {

// How long the pointer rests over the content screen before it goes.
constexpr guint kRestMs = 3000;

}  // namespace

PointerHide::PointerHide(GtkWidget* window, GtkWidget* view)
    : window_(window), view_(GTK_WIDGET(g_object_ref(view))), motion_(gtk_event_controller_motion_new()),
      blank_(gdk_cursor_new_from_name("none", nullptr)) {
  // Both held, so that the handlers can still be disconnected once GTK has destroyed the window.
  g_object_ref(motion_);
  // Seen before any widget inside, the web view included, can keep the movement to itself.
  gtk_event_controller_set_propagation_phase(motion_, GTK_PHASE_CAPTURE);
  g_signal_connect(motion_, "enter", G_CALLBACK(on_motion), this);
  g_signal_connect(motion_, "motion", G_CALLBACK(on_motion), this);
  gtk_widget_add_controller(window_, motion_);
  g_signal_connect(view_, "notify::cursor", G_CALLBACK(on_view_cursor), this);
  g_signal_connect(window_, "destroy", G_CALLBACK(on_destroy), this);
}

PointerHide::~PointerHide() {
  stop_timer();
  if (window_) {
    show();
    g_signal_handlers_disconnect_by_data(window_, this);
  }
  g_signal_handlers_disconnect_by_data(motion_, this);
  g_signal_handlers_disconnect_by_data(view_, this);
  g_object_unref(motion_);
  g_object_unref(view_);
  g_clear_object(&page_cursor_);
  g_clear_object(&blank_);
}

void PointerHide::display_state(bool on) {
  display_on_ = on;
  if (!window_) return;
  if (!on) {
    stop_timer();
    show();
    return;
  }
  // Switched on under a resting pointer: it goes after the same rest as after a movement.
  if (!hidden_ && !timer_) timer_ = g_timeout_add(kRestMs, on_rested, this);
}

void PointerHide::on_motion(GtkEventControllerMotion*, double x, double y, gpointer data) {
  auto* self = static_cast<PointerHide*>(data);
  // Crossings report a position too, the same one again under a still pointer; only a new one moved.
  if (self->seen_ && x == self->x_ && y == self->y_) return;
  self->seen_ = true;
  self->x_ = x;
  self->y_ = y;
  self->moved();
}

void PointerHide::moved() {
  show();
  stop_timer();
  if (display_on_) timer_ = g_timeout_add(kRestMs, on_rested, this);
}

gboolean PointerHide::on_rested(gpointer data) {
  auto* self = static_cast<PointerHide*>(data);
  self->timer_ = 0;
  if (self->display_on_) self->hide();
  return G_SOURCE_REMOVE;
}

void PointerHide::hide() {
  if (hidden_) return;
  hidden_ = true;
  g_set_object(&page_cursor_, gtk_widget_get_cursor(view_));
  gtk_widget_set_cursor(view_, blank_);
  // GTK takes the cursor from the widget it last saw the pointer enter. A window that opened under a
  // pointer that has not moved since may have it on the window itself, before the view was laid out:
  // the view's cursor is then never asked for (a display switched on by itself kept its pointer).
  gtk_widget_set_cursor(window_, blank_);
}

void PointerHide::show() {
  if (!hidden_) return;
  hidden_ = false;
  if (window_) gtk_widget_set_cursor(window_, nullptr);
  // The page's cursor at once, not the default one until WebKit answers the movement.
  gtk_widget_set_cursor(view_, page_cursor_);
  g_clear_object(&page_cursor_);
}

// WebKit sets the view's cursor in answer to a movement, which shows the pointer first; should it
// ever set one under a resting pointer, that cursor waits for the next movement.
void PointerHide::on_view_cursor(GObject*, GParamSpec*, gpointer data) {
  auto* self = static_cast<PointerHide*>(data);
  if (!self->window_) return;
  GdkCursor* cursor = gtk_widget_get_cursor(self->view_);
  if (!self->hidden_ || cursor == self->blank_) return;
  g_set_object(&self->page_cursor_, cursor);
  gtk_widget_set_cursor(self->view_, self->blank_);
}

void PointerHide::on_destroy(GtkWidget*, gpointer data) {
  auto* self = static_cast<PointerHide*>(data);
  self->stop_timer();
  g_signal_handlers_disconnect_by_data(self->window_, self);
  self->window_ = nullptr;
}

void PointerHide::stop_timer() {
  if (timer_) g_source_remove(timer_);
  timer_ = 0;
}

}  // namespace vd::shell::gtk
