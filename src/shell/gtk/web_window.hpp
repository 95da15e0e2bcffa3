#pragma once

#include <memory>
#include <string>

#include <gtk/gtk.h>

#include "base/result.hpp"
#include "config/app_config.hpp"
#include "shell/gtk/pointer_hide.hpp"
#include "shell/gtk/screen_inhibit.hpp"
#include "shell/gtk/web_view.hpp"
#include "shell/gtk/window_state.hpp"

namespace vd::shell::gtk {

class GtkBackend;

// One window holding its web view, which shows the embedded content.
class WebWindow {
 public:
  static Result<std::unique_ptr<WebWindow>> create(GtkBackend& backend, const config::WindowConfig& definition);
  ~WebWindow();
  WebWindow(const WebWindow&) = delete;
  WebWindow& operator=(const WebWindow&) = delete;

  const std::string& webview_label() const { return view_->label(); }
  void eval(const std::string& script) { view_->eval(script); }
  // The page switched its display on or off: the screen stays lit while it is on.
  void display_state(bool on);

 private:
  explicit WebWindow(GtkBackend& backend) : backend_(backend) {}

  static void on_destroy(GtkWidget* window, gpointer self);
  static void on_fullscreened(GObject* window, GParamSpec* property, gpointer menubar);

  GtkBackend& backend_;
  std::unique_ptr<WebView> view_;
  std::unique_ptr<ScreenInhibit> inhibit_;
  std::unique_ptr<PointerHide> pointer_;
  GtkWidget* window_ = nullptr;  // null once GTK has destroyed the window (Close Window, Ctrl+W)
  std::unique_ptr<WindowStateKeeper> state_;
};

}  // namespace vd::shell::gtk
