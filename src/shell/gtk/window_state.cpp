/*
 * Keeps a window's size, maximised and full-screen state in a JSON file shared by windows, one
 * entry per label. WindowStateKeeper applies the stored entry in restore(), then listens to the
 * window's property changes, which mark the state dirty and start a timer that writes it. Closing
 * the window or deleting the keeper writes what is still dirty. Reading problems are reported and
 * treated as no stored state, so the caller falls back to its own defaults.
 */
#include "shell/gtk/window_state.hpp"

#include <cstdio>

#include <nlohmann/json.hpp>

namespace vd::shell::gtk {

namespace {

using Json = nlohmann::json;

constexpr const char* kFileName = "window-state.json";
constexpr guint kSaveDelayMs = 1000;

// The whole file, or null without one; throws for a file that cannot be read or parsed.
Json read_file(const std::string& file) {
  gchar* text = nullptr;
  gsize size = 0;
  GError* error = nullptr;
  if (!g_file_get_contents(file.c_str(), &text, &size, &error)) {
    const bool missing = g_error_matches(error, G_FILE_ERROR, G_FILE_ERROR_NOENT);
    std::string message = error->message;
    g_error_free(error);
    if (missing) return nullptr;
    throw std::runtime_error(message);
  }
  // Parsing without exceptions returns a discarded value for bad text, so g_free below is reached
  // either way.
  Json json = Json::parse(text, text + size, nullptr, false);
  g_free(text);
  if (json.is_discarded() || !json.is_object()) throw std::runtime_error("not a JSON object");
  return json;
}

}  // namespace

std::string window_state_file(const std::string& identifier) {
  gchar* path = g_build_filename(g_get_user_data_dir(), identifier.c_str(), kFileName, nullptr);
  std::string file = path;
  g_free(path);
  return file;
}

// A missing file or label gives nothing silently. A missing key, a wrong type or a size such as 0
// x 600 throws inside the try, so it is reported and also gives nothing.
std::optional<WindowState> read_window_state(const std::string& file, const std::string& label) {
  try {
    Json json = read_file(file);
    if (json.is_null() || !json.contains(label)) return std::nullopt;
    const Json& entry = json.at(label);
    WindowState state{entry.at("width").get<int>(), entry.at("height").get<int>(), entry.at("maximized").get<bool>(),
                      entry.at("fullscreen").get<bool>()};
    if (state.width <= 0 || state.height <= 0) throw std::runtime_error("no size");
    return state;
  } catch (const std::exception& error) {
    std::fprintf(stderr, "window state %s ignored: %s\n", file.c_str(), error.what());
    return std::nullopt;
  }
}

WindowStateKeeper::WindowStateKeeper(GtkWindow* window, std::string file, std::string label)
    : window_(window), file_(std::move(file)), label_(std::move(label)) {
  for (const char* property : {"notify::default-width", "notify::default-height", "notify::maximized",
                               "notify::fullscreened"}) {
    g_signal_connect(window_, property, G_CALLBACK(on_change), this);
  }
  g_signal_connect(window_, "destroy", G_CALLBACK(on_destroy), this);
}

WindowStateKeeper::~WindowStateKeeper() {
  // The timer holds a bare pointer to this object and must not outlive it.
  if (timer_) g_source_remove(timer_);
  if (!window_) return;
  if (dirty_) save();
  g_signal_handlers_disconnect_by_data(window_, this);
}

bool WindowStateKeeper::restore() {
  auto state = read_window_state(file_, label_);
  if (!state) return false;
  gtk_window_set_default_size(window_, state->width, state->height);
  if (state->maximized) gtk_window_maximize(window_);
  if (state->fullscreen) gtk_window_fullscreen(window_);
  dirty_ = false;
  return true;
}

void WindowStateKeeper::on_change(GObject*, GParamSpec*, gpointer data) {
  auto* self = static_cast<WindowStateKeeper*>(data);
  self->dirty_ = true;
  // A running timer is not restarted: changes at 0, 300 and 900 ms lead to one save at 1000 ms,
  // with the values current by then.
  if (!self->timer_) self->timer_ = g_timeout_add(kSaveDelayMs, on_timer, self);
}

gboolean WindowStateKeeper::on_timer(gpointer data) {
  auto* self = static_cast<WindowStateKeeper*>(data);
  // The source ends with this call; a stale id would block later timers and be removed twice.
  self->timer_ = 0;
  self->save();
  return G_SOURCE_REMOVE;
}

void WindowStateKeeper::on_destroy(GtkWidget*, gpointer data) {
  auto* self = static_cast<WindowStateKeeper*>(data);
  // Saving comes first because save() reads from window_ and does nothing once it is null.
  if (self->dirty_) self->save();
  g_signal_handlers_disconnect_by_data(self->window_, self);
  self->window_ = nullptr;
}

void WindowStateKeeper::save() {
  dirty_ = false;
  // A timer started before the window was destroyed can still fire afterwards and end here.
  if (!window_) return;
  int width = 0;
  int height = 0;
  // The default size follows the operator's resizing but not maximising or full screen.
  gtk_window_get_default_size(window_, &width, &height);
  // Read again before each write, so that other labels' entries survive; only this label's entry
  // is replaced.
  Json json;
  try {
    json = read_file(file_);
  } catch (const std::exception&) {
    // A broken file was reported when read at start; it is replaced.
  }
  if (!json.is_object()) json = Json::object();
  json[label_] = {{"width", width},
                  {"height", height},
                  {"maximized", static_cast<bool>(gtk_window_is_maximized(window_))},
                  {"fullscreen", static_cast<bool>(gtk_window_is_fullscreen(window_))}};
  const std::string text = json.dump(2) + "\n";
  gchar* dir = g_path_get_dirname(file_.c_str());
  g_mkdir_with_parents(dir, 0700);
  g_free(dir);
  GError* error = nullptr;
  if (!g_file_set_contents(file_.c_str(), text.c_str(), static_cast<gssize>(text.size()), &error)) {
    std::fprintf(stderr, "window state %s not written: %s\n", file_.c_str(), error->message);
    g_error_free(error);
  }
}

}  // namespace vd::shell::gtk
