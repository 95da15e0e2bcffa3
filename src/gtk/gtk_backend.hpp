#pragma once

#include <gtk/gtk.h>
#include <webkit/webkit.h>

#include <memory>
#include <string>
#include <vector>

#include "display/backend.hpp"
#include "gtk/rendering.hpp"
#include "gtk/signals.hpp"
#include "gtk/start_options.hpp"
#include "gtk/window_host.hpp"

namespace vd::shell::gtk {

class WebContexts;
class WebWindow;

// The shell's backend on GTK 4 and WebKitGTK 6.0: the application and its loop, the web contexts and
// the windows.
class GtkBackend final : public Backend, public WindowHost {
 public:
  // Chooses the rendering and sets what the toolkit and the web processes read from the environment:
  // made before any thread starts.
  GtkBackend();
  ~GtkBackend() override;

  RunOutcome run(Host& host) override;
  void wake() override;
  void eval(const std::string& webview, const std::string& script) override;
  Status open_uri(const std::string& uri) override;
  Status reveal_item(const std::string& path) override;
  Result<std::string> window_png(const std::string& window) override;
  // The compositor's output power, then the X server's DPMS: whichever this display is.
  std::vector<std::unique_ptr<PowerWay>> power_ways() override;
  void black_screen(bool black) override;

  Host& host() override { return *host_; }
  GtkApplication* application() override { return application_; }
  const WebContexts& web_contexts() override;
  void window_closed(WebWindow* window) override;
  const Rendering& rendering() const override { return rendering_; }
  const StartOptions& start_options() const override { return options_; }

 private:
  static void on_startup(GApplication* application, gpointer self);
  static void on_activate(GApplication* application, gpointer self);
  static void on_shutdown(GApplication* application, gpointer self);
  static gboolean on_stop_signal(gpointer application);
  void open_windows();
  void release_windows();

  Host* host_ = nullptr;
  GtkApplication* application_ = nullptr;
  std::unique_ptr<WebContexts> web_contexts_;
  std::vector<std::unique_ptr<WebWindow>> windows_;
  std::vector<std::unique_ptr<WebWindow>> closed_;
  guint release_source_ = 0;
  std::string setup_error_;
  bool activated_ = false;
  Rendering rendering_;
  StartOptions options_;
  Signals signals_;
};

}  // namespace vd::shell::gtk
