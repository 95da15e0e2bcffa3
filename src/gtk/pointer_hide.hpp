#pragma once

#include <gtk/gtk.h>

#include <functional>
#include <map>
#include <memory>

#include "gtk/signals.hpp"

namespace vd::shell::gtk {

// The pointer over a window: every movement is told, and the pointer hides when asked. The blank
// cursor is set on each web view itself, so that it holds over pages of any origin, and no widget is
// laid over a page that could take its clicks; and on the window, for a pointer GTK still counts as
// over the window alone (one that opened under a pointer that has not moved since). A view's own
// cursor, which WebKit sets as the page asks, is kept aside while hidden and given back when shown.
class PointerHide {
 public:
  PointerHide(GtkWidget* window, std::function<void()> moved);
  ~PointerHide();
  PointerHide(const PointerHide&) = delete;
  PointerHide& operator=(const PointerHide&) = delete;

  void add_view(GtkWidget* view);
  void remove_view(GtkWidget* view);
  void hide(bool hidden);

 private:
  static void on_motion(GtkEventControllerMotion* motion, double x, double y, gpointer self);
  static void on_view_cursor(GObject* view, GParamSpec* property, gpointer self);
  static void on_destroy(GtkWidget* window, gpointer self);
  void blank(GtkWidget* view);
  void unblank(GtkWidget* view);

  GtkWidget* window_;  // null once GTK has destroyed it
  std::function<void()> moved_;
  GtkEventController* motion_;
  GdkCursor* blank_;
  // Each view, held, with its own cursor while the blank one stands in for it.
  std::map<GtkWidget*, GdkCursor*> views_;
  std::map<GtkWidget*, std::unique_ptr<Signals>> view_signals_;
  Signals signals_;
  bool hidden_ = false;
  bool seen_ = false;
  double x_ = 0;
  double y_ = 0;
};

}  // namespace vd::shell::gtk
