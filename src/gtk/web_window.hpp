#pragma once

#include <gtk/gtk.h>

#include <map>
#include <memory>
#include <string>

#include "base/result.hpp"
#include "config/app_config.hpp"
#include "display/display.hpp"
#include "gtk/black_cover.hpp"
#include "gtk/content_view.hpp"
#include "gtk/page_view.hpp"
#include "gtk/pointer_hide.hpp"
#include "gtk/screen_inhibit.hpp"
#include "gtk/signals.hpp"
#include "gtk/window_host.hpp"
#include "gtk/window_state.hpp"

namespace vd::shell::gtk {

// One window: the display page's view, and over it the content views, stacked so that the one seen is
// the only one drawn. The window offers the display its primitives and tells it what happens; what to
// do about it is the display's.
class WebWindow final : public DisplayPlatform {
 public:
  static Result<std::unique_ptr<WebWindow>> create(WindowHost& backend, const config::WindowConfig& definition);
  ~WebWindow();
  WebWindow(const WebWindow&) = delete;
  WebWindow& operator=(const WebWindow&) = delete;

  const std::string& webview_label() const { return page_->label(); }
  // Null once GTK has destroyed it.
  GtkWindow* gtk_window() const { return window_ ? GTK_WINDOW(window_) : nullptr; }
  void eval(const std::string& script) { page_->eval(script); }
  // Black while the screen is off (GtkBackend::black_screen).
  void black(bool shown) {
    if (cover_) cover_->show(shown);
  }

  // DisplayPlatform
  void load_page(StartMode mode) override { page_->load_page(mode); }
  void escape_to_page(std::function<void(bool taken)> answered) override { page_->escape(std::move(answered)); }
  ViewId create_content_view() override;
  void destroy_content_view(ViewId view) override;
  void warm(ViewId view) override;
  void cover(ViewId view) override;
  void load(ViewId view, const std::string& uri, LoadWay way) override;
  void stop_loading(ViewId view) override;
  void ping(ViewId view, std::function<void()> answered) override;
  void measure(ViewId view, std::function<void(std::uint64_t kib)> measured) override;
  void structure(ViewId view, std::function<void(Structure)> told) override;
  void zoom(double level) override;
  void end_web_process(ViewId view) override;
  void hide_pointer(bool hidden) override;
  void hold_screen(bool held) override;

 private:
  explicit WebWindow(WindowHost& backend) : backend_(backend) {}

  static void on_destroy(GtkWidget* window, gpointer self);
  static void on_fullscreened(GObject* window, GParamSpec* property, gpointer menubar);
  ContentView* content(ViewId view);
  void close_display();

  WindowHost& backend_;
  std::string label_;
  std::unique_ptr<PageView> page_;
  std::map<ViewId, std::unique_ptr<ContentView>> contents_;
  ViewId next_content_ = 1;
  double zoom_ = 1;
  std::unique_ptr<ScreenInhibit> inhibit_;
  std::unique_ptr<PointerHide> pointer_;
  std::unique_ptr<BlackCover> cover_;
  GtkWidget* window_ = nullptr;  // null once GTK has destroyed the window (Close Window, Ctrl+W)
  GtkWidget* stack_ = nullptr;   // the page's view with the content views laid over it
  std::unique_ptr<WindowStateKeeper> state_;
  Display* display_ = nullptr;
  Signals signals_;
};

}  // namespace vd::shell::gtk
