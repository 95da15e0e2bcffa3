/*
 * A change of size, maximising or full screen marks the state dirty and starts a timer, which
 * writes the state when it fires. Whichever goes first, window or keeper, writes what is still
 * unsaved and then cuts the ties between them, so that the other finds nothing left to do.
 */
#include "gtk/window_state.hpp"

namespace vd::shell::gtk {

namespace {

constexpr guint kSaveDelayMs = 1000;

}  // namespace

WindowStateKeeper::WindowStateKeeper(GtkWindow* window, std::string file, std::string label)
    : window_(window), file_(std::move(file)), label_(std::move(label)) {
  // Cleared by GObject should the window be finalized while this keeper still holds it.
  g_object_add_weak_pointer(G_OBJECT(window_), reinterpret_cast<gpointer*>(&window_));
  for (const char* property :
       {"notify::default-width", "notify::default-height", "notify::maximized", "notify::fullscreened"}) {
    g_signal_connect(window_, property, G_CALLBACK(on_change), this);
  }
  g_signal_connect(window_, "destroy", G_CALLBACK(on_destroy), this);
}

WindowStateKeeper::~WindowStateKeeper() {
  if (window_) {
    if (dirty_) save();
    let_go();
  }
  // Still set only if the weak pointer was cleared without let_go.
  if (timer_) g_source_remove(timer_);
}

bool WindowStateKeeper::restore() {
  auto state = read_window_state(file_, label_);
  if (!state || !window_) return false;
  gtk_window_set_default_size(window_, state->width, state->height);
  if (state->maximized) gtk_window_maximize(window_);
  if (state->fullscreen) gtk_window_fullscreen(window_);
  // The calls above may already have run on_change; a state just read needs no last write.
  dirty_ = false;
  return true;
}

void WindowStateKeeper::on_change(GObject*, GParamSpec*, gpointer data) {
  auto* self = static_cast<WindowStateKeeper*>(data);
  self->dirty_ = true;
  // A running timer is not restarted: changes at 0, 300 and 900 ms share one write at about 1000
  // ms.
  if (!self->timer_) self->timer_ = g_timeout_add(kSaveDelayMs, on_timer, self);
}

gboolean WindowStateKeeper::on_timer(gpointer data) {
  auto* self = static_cast<WindowStateKeeper*>(data);
  self->timer_ = 0;
  self->save();
  return G_SOURCE_REMOVE;
}

void WindowStateKeeper::on_destroy(GtkWidget*, gpointer data) {
  auto* self = static_cast<WindowStateKeeper*>(data);
  // Before let_go, which clears window_; save writes nothing without it.
  if (self->dirty_) self->save();
  self->let_go();
}

void WindowStateKeeper::let_go() {
  if (timer_) g_source_remove(timer_);
  timer_ = 0;
  // Matches all handlers connected with this keeper as data; one left behind would call into a
  // freed object.
  g_signal_handlers_disconnect_by_data(window_, this);
  g_object_remove_weak_pointer(G_OBJECT(window_), reinterpret_cast<gpointer*>(&window_));
  window_ = nullptr;
}

void WindowStateKeeper::save() {
  dirty_ = false;
  if (!window_) return;
  WindowState state;
  // The default size follows the operator's resizing but not maximising or full screen.
  gtk_window_get_default_size(window_, &state.width, &state.height);
  state.maximized = gtk_window_is_maximized(window_);
  state.fullscreen = gtk_window_is_fullscreen(window_);
  write_window_state(file_, label_, state);
}

}  // namespace vd::shell::gtk
