/*
 * Declares the backend that ties one GTK application to its windows, with static callbacks that
 * receive the backend or application as their data pointer.
 */
#pragma once

#include <memory>
#include <string>
#include <vector>

#include <gtk/gtk.h>

#include "shell/backend.hpp"

namespace vd::shell::gtk {

class WebWindow;

// The shell's backend on GTK 4 and WebKitGTK 6.0.
class GtkBackend final : public Backend {
 public:
  GtkBackend();
  // Defined out of line, because destroying windows_ needs the complete WebWindow, which is only
  // forward-declared here.
  ~GtkBackend() override;

  RunOutcome run(App& app) override;
  void wake() override;
  void eval(const std::string& webview, const std::string& script) override;

  App& app() { return *app_; }
  GtkApplication* application() { return application_; }

 private:
  static void on_startup(GApplication* application, gpointer self);
  static void on_activate(GApplication* application, gpointer self);
  static gboolean on_stop_signal(gpointer application);
  void open_windows();

  App* app_ = nullptr;
  GtkApplication* application_ = nullptr;
  std::vector<std::unique_ptr<WebWindow>> windows_;
  // Empty means no window failed.
  std::string setup_error_;
  bool activated_ = false;
};

}  // namespace vd::shell::gtk
