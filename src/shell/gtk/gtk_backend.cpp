#include "shell/gtk/gtk_backend.hpp"

#include <glib-unix.h>

#include <csignal>

#include "shell/app.hpp"
#include "shell/gtk/menu.hpp"
#include "shell/gtk/web_window.hpp"

namespace vd::shell {

std::unique_ptr<Backend> make_platform_backend() { return std::make_unique<gtk::GtkBackend>(); }

}  // namespace vd::shell

namespace vd::shell::gtk {

GtkBackend::GtkBackend() = default;

GtkBackend::~GtkBackend() {
  windows_.clear();
  if (application_) g_object_unref(application_);
}

RunOutcome GtkBackend::run(App& app) {
  app_ = &app;
  // The window only shows the web view; drawing it without GL saves memory. An operator's own choice wins.
  g_setenv("GSK_RENDERER", "cairo", FALSE);
  if (!gtk_init_check()) {
    return {RunOutcome::Kind::BuildFailed, 101, "cannot open a display: is DISPLAY or WAYLAND_DISPLAY set?"};
  }
  // Non-unique: several displays may run side by side, and no session bus is needed.
  application_ = gtk_application_new(app.config().identity.identifier.c_str(), G_APPLICATION_NON_UNIQUE);
  g_signal_connect(application_, "startup", G_CALLBACK(on_startup), this);
  g_signal_connect(application_, "activate", G_CALLBACK(on_activate), this);
  // A terminal's Ctrl+C or the session's SIGTERM ends the loop like Quit, so the exit save still runs.
  guint sources[] = {g_unix_signal_add(SIGINT, on_stop_signal, application_),
                     g_unix_signal_add(SIGTERM, on_stop_signal, application_)};
  int status = g_application_run(G_APPLICATION(application_), 0, nullptr);
  for (guint source : sources) g_source_remove(source);
  windows_.clear();
  if (!setup_error_.empty()) return {RunOutcome::Kind::SetupFailed, 101, setup_error_};
  return {RunOutcome::Kind::Quit, status, {}};
}

gboolean GtkBackend::on_stop_signal(gpointer application) {
  g_application_quit(G_APPLICATION(application));
  return G_SOURCE_CONTINUE;
}

void GtkBackend::on_startup(GApplication*, gpointer self) {
  auto* backend = static_cast<GtkBackend*>(self);
  install_default_menu(backend->application_, backend->app_->config().identity);
}

void GtkBackend::on_activate(GApplication*, gpointer self) {
  auto* backend = static_cast<GtkBackend*>(self);
  if (backend->activated_) return;
  backend->activated_ = true;
  backend->open_windows();
}

void GtkBackend::open_windows() {
  for (const auto& definition : app_->config().windows) {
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

void GtkBackend::wake() {
  // Always through the loop, never inline: a drain must not run inside another one.
  g_idle_add_full(
      G_PRIORITY_DEFAULT,
      [](gpointer self) -> gboolean {
        static_cast<GtkBackend*>(self)->app_->main_queue().drain();
        return G_SOURCE_REMOVE;
      },
      this, nullptr);
}

void GtkBackend::eval(const std::string& webview, const std::string& script) {
  for (auto& window : windows_) {
    if (window->webview_label() == webview) window->eval(script);
  }
}

}  // namespace vd::shell::gtk
