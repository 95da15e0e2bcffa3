#pragma once

#include <gtk/gtk.h>

#include <string>

#include "display/window_state.hpp"

namespace vd::shell::gtk {

// Keeps the window's state in the file: written shortly after each change and once more when the
// window or the keeper goes, so that a power cut loses at most the last second.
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
  // Drops the handlers, the weak pointer and the waiting save while the window still lives.
  void let_go();

  GtkWindow* window_;  // a weak pointer: null once the window is destroyed or gone
  std::string file_;
  std::string label_;
  guint timer_ = 0;
  bool dirty_ = false;
};

}  // namespace vd::shell::gtk
