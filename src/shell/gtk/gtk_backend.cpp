/*
 * Runs the GTK application loop for a host and owns the windows and web contexts that live within
 * it. run blocks in the loop: startup installs the menu, the first activate opens the configured
 * windows, and SIGINT, SIGTERM or a window that cannot be created quits it. Closed windows wait in
 * closed_ for an idle callback; teardown releases windows before the web contexts.
 */
#include "shell/gtk/gtk_backend.hpp"

#include <glib-unix.h>

#include <algorithm>
#include <csignal>

#include "shell/gtk/frame_memory.hpp"
#include "shell/gtk/launcher.hpp"
#include "shell/gtk/menu.hpp"
#include "shell/gtk/quiet_log.hpp"
#include "shell/gtk/web_context.hpp"
#include "shell/gtk/web_window.hpp"

namespace vd::shell {

std::unique_ptr<Backend> make_backend() { return std::make_unique<gtk::GtkBackend>(); }

}  // namespace vd::shell

namespace vd::shell::gtk {

GtkBackend::GtkBackend() : rendering_(choose_rendering()) {
  quiet_media();
  if (!rendering_.accelerated) keep_frame_buffers();
}

// Handlers go first, so that none runs on a half-destroyed backend. application_ is still null if
// run was never called or could not open a display.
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
    return {RunOutcome::Kind::BuildFailed, kStartupFailure, "cannot open a display: is DISPLAY or WAYLAND_DISPLAY set?"};
  }
  // Non-unique: several displays may run side by side, and no session bus is needed.
  application_ = gtk_application_new(host.config().identity.identifier.c_str(), G_APPLICATION_NON_UNIQUE);
  signals_.connect(application_, "startup", G_CALLBACK(on_startup), this);
  signals_.connect(application_, "activate", G_CALLBACK(on_activate), this);
  // A terminal's Ctrl+C or the session's SIGTERM ends the loop like Quit, so the exit save still runs.
  guint sources[] = {g_unix_signal_add(SIGINT, on_stop_signal, application_),
                     g_unix_signal_add(SIGTERM, on_stop_signal, application_)};
  int status = g_application_run(G_APPLICATION(application_), 0, nullptr);
  // on_stop_signal returns G_SOURCE_CONTINUE, so both sources still exist here even after a
  // signal, and their ids are valid to remove.
  for (guint source : sources) g_source_remove(source);
  release_windows();
  // The web processes end here, so that the log filter passes on their last lines before run returns.
  web_contexts_.reset();
  // A failed window quits the loop in the ordinary way, so the status alone would not show it.
  if (!setup_error_.empty()) return {RunOutcome::Kind::SetupFailed, kStartupFailure, setup_error_};
  return {RunOutcome::Kind::Quit, status, {}};
}

gboolean GtkBackend::on_stop_signal(gpointer application) {
  g_application_quit(G_APPLICATION(application));
  return G_SOURCE_CONTINUE;
}

void GtkBackend::on_startup(GApplication*, gpointer self) {
  auto* backend = static_cast<GtkBackend*>(self);
  install_default_menu(backend->application_, backend->host_->config().identity);
}

void GtkBackend::on_activate(GApplication*, gpointer self) {
  auto* backend = static_cast<GtkBackend*>(self);
  // GApplication can emit activate more than once; without the flag each would open the configured
  // windows again.
  if (backend->activated_) return;
  backend->activated_ = true;
  backend->open_windows();
}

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

// The window is moved aside, not destroyed, so it outlives this call even when its own code made
// it. If two close before the loop is idle, the second finds release_source_ set and only joins
// closed_, and one callback frees both.
void GtkBackend::window_closed(WebWindow* window) {
  const auto it = std::find_if(windows_.begin(), windows_.end(), [&](const auto& w) { return w.get() == window; });
  if (it == windows_.end()) return;
  closed_.push_back(std::move(*it));
  windows_.erase(it);
  if (release_source_ != 0) return;
  release_source_ = g_idle_add(
      [](gpointer self) -> gboolean {
        auto* backend = static_cast<GtkBackend*>(self);
        // Returning G_SOURCE_REMOVE retires this id, so it is forgotten here; release_windows
        // would otherwise remove a source that is gone.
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
  // Closed windows have left windows_, so a script for one, or for an unknown label, is dropped.
  for (auto& window : windows_) {
    if (window->webview_label() == webview) window->eval(script);
  }
}

Status GtkBackend::open_uri(const std::string& uri) { return launch_uri(uri); }

Status GtkBackend::reveal_item(const std::string& path) { return reveal_in_folder(path); }

}  // namespace vd::shell::gtk
