#pragma once

#include <memory>
#include <string>

#include <gtk/gtk.h>
#include <webkit/webkit.h>

#include "base/result.hpp"
#include "config/app_config.hpp"

namespace vd::shell::gtk {

class GtkBackend;

// One window with its web view, serving the embedded content and carrying the page's bridge channel.
class WebWindow {
 public:
  static Result<std::unique_ptr<WebWindow>> create(GtkBackend& backend, const config::WindowConfig& definition);
  ~WebWindow();
  WebWindow(const WebWindow&) = delete;
  WebWindow& operator=(const WebWindow&) = delete;

  const std::string& webview_label() const { return label_; }
  void eval(const std::string& script);

 private:
  WebWindow(GtkBackend& backend, std::string label) : backend_(backend), label_(std::move(label)) {}

  static void on_scheme_request(WebKitURISchemeRequest* request, gpointer self);
  static gboolean on_message(WebKitUserContentManager* manager, JSCValue* value, WebKitScriptMessageReply* reply,
                             gpointer self);
  static void on_load_changed(WebKitWebView* view, WebKitLoadEvent event, gpointer self);

  GtkBackend& backend_;
  std::string label_;
  GtkWidget* window_ = nullptr;
  WebKitWebView* view_ = nullptr;
  WebKitWebContext* context_ = nullptr;
  WebKitUserContentManager* content_manager_ = nullptr;
};

}  // namespace vd::shell::gtk
