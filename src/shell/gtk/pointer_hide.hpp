#pragma once

#include <gtk/gtk.h>

namespace vd::shell::gtk {

// Hides the pointer over the web view while the display is on and the pointer has rested for a few
// seconds; the first movement brings it back. The cursor is set on the web view itself, so that it
// also holds over framed documents of other origins, and no widget is laid over the page that could
// take its clicks; and on the window, for a pointer GTK still counts as over the window alone. The
// view's own cursor, which WebKit sets as the page asks, is kept aside while hidden and given back at
// the next movement.
class PointerHide {
 public:
  PointerHide(GtkWidget* window, GtkWidget* view);
  ~PointerHide();
  PointerHide(const PointerHide&) = delete;
  PointerHide& operator=(const PointerHide&) = delete;

  // On: the pointer hides once it has rested; off (the start and settings screens): it shows.
  void display_state(bool on);

 private:
  static void on_motion(GtkEventControllerMotion* motion, double x, double y, gpointer self);
  static void on_view_cursor(GObject* view, GParamSpec* property, gpointer self);
  static gboolean on_rested(gpointer self);
  static void on_destroy(GtkWidget* window, gpointer self);
  void moved();
  void hide();
  void show();
  void stop_timer();

  GtkWidget* window_;
  GtkWidget* view_;
  GtkEventController* motion_;
  GdkCursor* blank_;
  GdkCursor* page_cursor_ = nullptr;  // the view's own cursor while the blank one stands in for it
  bool display_on_ = false;
  bool hidden_ = false;
  bool seen_ = false;
  double x_ = 0;
  double y_ = 0;
  guint timer_ = 0;
};

}  // namespace vd::shell::gtk
