#include "gtk/gtk_backend.hpp"

#include <glib-unix.h>

#include <algorithm>
#include <csignal>
#include <iostream>

#include "gtk/dpms_power.hpp"
#include "gtk/frame_memory.hpp"
#include "gtk/launcher.hpp"
#include "gtk/menu.hpp"
#include "gtk/output_power.hpp"
#include "gtk/quiet_log.hpp"
#include "gtk/remote_actions.hpp"
#include "gtk/web_context.hpp"
#include "gtk/web_window.hpp"
#include "gtk/window_image.hpp"

namespace vd::shell {

std::unique_ptr<Backend> make_backend() { return std::make_unique<gtk::GtkBackend>(); }

}  // namespace vd::shell

namespace vd::shell::gtk {

GtkBackend::GtkBackend() : rendering_(choose_rendering()), options_(gtk::start_options(own_arguments())) {
  quiet_media();
  if (!rendering_.accelerated) keep_frame_buffers();
}

GtkBackend::~GtkBackend() {
  signals_.clear();
  release_windows();
  web_contexts_.reset();
  if (application_) g_object_unref(application_);
}

RunOutcome GtkBackend::run(Host& host) {
  host_ = &host;
  QuietLog quiet;
  if (!gtk_init_check()) {
    return {RunOutcome::Kind::BuildFailed, kStartupFailure,
            "cannot open a display: is DISPLAY or WAYLAND_DISPLAY set?"};
  }
  // One display per session: registered under the identifier on the session bus, where a second start
  // finds it and hands over. Without a bus the application runs unregistered, as a non-unique one.
  application_ = gtk_application_new(host.config().identity.identifier.c_str(), G_APPLICATION_DEFAULT_FLAGS);
  signals_.connect(application_, "startup", G_CALLBACK(on_startup), this);
  signals_.connect(application_, "activate", G_CALLBACK(on_activate), this);
  signals_.connect(application_, "shutdown", G_CALLBACK(on_shutdown), this);
  // Registered before the run, which forgets by its end whether it ran here or only handed over.
  GError* error = nullptr;
  if (!g_application_register(G_APPLICATION(application_), nullptr, &error)) {
    std::string text = error->message;
    g_error_free(error);
    return {RunOutcome::Kind::BuildFailed, kStartupFailure, "cannot register on the session bus: " + text};
  }
  const bool remote = g_application_get_is_remote(G_APPLICATION(application_));
  // A terminal's Ctrl+C or the session's SIGTERM ends the loop like Quit, so the exit save still runs.
  guint sources[] = {g_unix_signal_add(SIGINT, on_stop_signal, application_),
                     g_unix_signal_add(SIGTERM, on_stop_signal, application_)};
  // In a second start the run only asks the registered display to activate, which shows its window.
  int status = g_application_run(G_APPLICATION(application_), 0, nullptr);
  for (guint source : sources) g_source_remove(source);
  if (remote) return {RunOutcome::Kind::Handed, 0, {}};
  release_windows();
  // The web processes end here, so that the log filter passes on their last lines before run returns.
  web_contexts_.reset();
  if (!setup_error_.empty()) return {RunOutcome::Kind::SetupFailed, kStartupFailure, setup_error_};
  return {RunOutcome::Kind::Quit, status, {}};
}

gboolean GtkBackend::on_stop_signal(gpointer application) {
  g_application_quit(G_APPLICATION(application));
  return G_SOURCE_CONTINUE;
}

void GtkBackend::on_startup(GApplication* application, gpointer self) {
  auto* backend = static_cast<GtkBackend*>(self);
  install_default_menu(backend->application_, backend->host_->config().identity);
  install_remote_actions(backend->application_, *backend->host_);
  if (!g_application_get_dbus_connection(application)) std::cerr << kNoSessionBus << std::endl;
}

void GtkBackend::on_activate(GApplication*, gpointer self) {
  auto* backend = static_cast<GtkBackend*>(self);
  if (backend->activated_) {
    // A second start of the session: the display that runs shows itself instead.
    for (auto& window : backend->windows_) {
      if (GtkWindow* shown = window->gtk_window()) gtk_window_present(shown);
    }
    return;
  }
  backend->activated_ = true;
  backend->open_windows();
}

// The windows go while the application is still registered: their screen hold is given back through it.
void GtkBackend::on_shutdown(GApplication*, gpointer self) { static_cast<GtkBackend*>(self)->release_windows(); }

const WebContexts& GtkBackend::web_contexts() {
  if (!web_contexts_) web_contexts_ = std::make_unique<WebContexts>(*host_, host_->config().identity.identifier);
  return *web_contexts_;
}

void GtkBackend::open_windows() {
  for (const auto& definition : host_->config().windows) {
    if (!definition.create) continue;
    auto window = WebWindow::create(*this, definition);
    if (!window) {
      setup_error_ = window.error();
      g_application_quit(G_APPLICATION(application_));
      return;
    }
    windows_.push_back(std::move(*window));
  }
}

void GtkBackend::window_closed(WebWindow* window) {
  const auto it = std::find_if(windows_.begin(), windows_.end(), [&](const auto& w) { return w.get() == window; });
  if (it == windows_.end()) return;
  closed_.push_back(std::move(*it));
  windows_.erase(it);
  if (release_source_ != 0) return;
  release_source_ = g_idle_add(
      [](gpointer self) -> gboolean {
        auto* backend = static_cast<GtkBackend*>(self);
        backend->release_source_ = 0;
        backend->closed_.clear();
        return G_SOURCE_REMOVE;
      },
      this);
}

void GtkBackend::release_windows() {
  if (release_source_ != 0) g_source_remove(release_source_);
  release_source_ = 0;
  closed_.clear();
  windows_.clear();
}

void GtkBackend::wake() {
  // Always through the loop, never inline: a drain must not run inside another one.
  g_idle_add_full(
      G_PRIORITY_DEFAULT,
      [](gpointer self) -> gboolean {
        static_cast<GtkBackend*>(self)->host_->drain_main_queue();
        return G_SOURCE_REMOVE;
      },
      this, nullptr);
}

void GtkBackend::eval(const std::string& webview, const std::string& script) {
  for (auto& window : windows_) {
    if (window->webview_label() == webview) window->eval(script);
  }
}

Status GtkBackend::open_uri(const std::string& uri) { return launch_uri(uri); }

Status GtkBackend::reveal_item(const std::string& path) { return reveal_in_folder(path); }

Result<std::string> GtkBackend::window_png(const std::string& window) {
  for (auto& open : windows_) {
    if (open->webview_label() != window) continue;
    if (GtkWindow* shown = open->gtk_window()) return gtk::window_png(GTK_WIDGET(shown));
  }
  return Result<std::string>::failure("the window is not open");
}

std::vector<std::unique_ptr<PowerWay>> GtkBackend::power_ways() {
  GdkDisplay* display = gdk_display_get_default();
  std::vector<std::unique_ptr<PowerWay>> ways;
  ways.push_back(std::make_unique<OutputPower>(display));
  ways.push_back(std::make_unique<DpmsPower>(display));
  return ways;
}

void GtkBackend::black_screen(bool black) {
  for (auto& window : windows_) window->black(black);
}

}  // namespace vd::shell::gtk
