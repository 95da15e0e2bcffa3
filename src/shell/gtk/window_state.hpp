#pragma once

#include <optional>
#include <string>

#include <gtk/gtk.h>

namespace vd::shell::gtk {

// A window's size and its maximized and full-screen state, as the operator left them.
struct WindowState {
  int width = 0;
  int height = 0;
  bool maximized = false;
  bool fullscreen = false;
};

// The file beside the settings that holds the state of every window, by label.
std::string window_state_file(const std::string& identifier);

// The state kept for `label`: none without a file or an entry. A broken or unreadable file is
// ignored with one line on standard error.
std::optional<WindowState> read_window_state(const std::string& file, const std::string& label);

// Keeps the window's state in the file: written shortly after each change and once more when the
// keeper goes, so that a power cut loses at most the last second.
class WindowStateKeeper {
 public:
  WindowStateKeeper(GtkWindow* window, std::string file, std::string label);
  ~WindowStateKeeper();
  WindowStateKeeper(const WindowStateKeeper&) = delete;
  WindowStateKeeper& operator=(const WindowStateKeeper&) = delete;

  // Gives the window the kept state; false when there is none, so that the window definition holds.
  bool restore();

 private:
  static void on_change(GObject* window, GParamSpec* property, gpointer self);
  static gboolean on_timer(gpointer self);
  static void on_destroy(GtkWidget* window, gpointer self);
  void save();

  GtkWindow* window_;
  std::string file_;
  std::string label_;
  guint timer_ = 0;
  bool dirty_ = false;
};

}  // namespace vd::shell::gtk
