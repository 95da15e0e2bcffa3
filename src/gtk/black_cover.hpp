#pragma once

#include <gtk/gtk.h>

#include <functional>

namespace vd::shell::gtk {

// Black over everything a window shows while the screen is off, the pointer hidden over it. A key press
// or a click there wakes the screen and does nothing else: the page never hears it.
class BlackCover {
 public:
  // Laid over `root`'s child; `woken` runs for the press or click that ends it.
  BlackCover(GtkWidget* window, GtkOverlay* root, std::function<void()> woken);
  BlackCover(const BlackCover&) = delete;
  BlackCover& operator=(const BlackCover&) = delete;

  void show(bool shown);
  bool shown() const { return shown_; }
  // A press that reached the window's Escape watch first.
  void wake();

 private:
  static gboolean on_key_pressed(GtkEventControllerKey* keys, guint keyval, guint, GdkModifierType, gpointer self);
  static gboolean on_key_released(GtkEventControllerKey* keys, guint keyval, guint, GdkModifierType, gpointer self);
  static void on_pressed(GtkGestureClick* click, int presses, double x, double y, gpointer self);

  GtkWidget* cover_;
  std::function<void()> woken_;
  bool shown_ = false;
  // The key that woke the screen: its release goes nowhere either.
  guint waking_key_ = 0;
};

}  // namespace vd::shell::gtk
