#pragma once

#include <webkit/webkit.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "display/display.hpp"
#include "gtk/signals.hpp"

namespace vd::shell::gtk {

class WebContexts;

// A web view that shows the configured page top-level, in a web process that is not the display page's.
// It has a user content manager of its own, with none of our scripts and no message handler, so the page
// has no way to reach the host. What it may do is decided by the content view's policy; its loads and
// its process are the display's to drive, and it tells the display what happened.
class ContentView {
 public:
  ContentView(ViewId id, const WebContexts& contexts, bool accelerated, Display& display);
  ~ContentView();
  ContentView(const ContentView&) = delete;
  ContentView& operator=(const ContentView&) = delete;

  ViewId id() const { return id_; }
  GtkWidget* widget() const { return GTK_WIDGET(view_); }

  // Starts its web process on an empty document, whose load the display never hears of. The first real
  // load then finds the process running: WebKit keeps a process that has shown only that document.
  void warm();
  void load(const std::string& uri, LoadWay way);
  void stop_loading() { webkit_web_view_stop_loading(view_); }
  void ping(std::function<void()> answered);
  // Asks its web process how much memory it holds (KiB; 0 when it cannot tell).
  void measure(std::function<void(std::uint64_t kib)> measured);
  // Asks its web process how its document is built now (extension/structure_watch.cpp).
  void structure(std::function<void(Structure)> told);
  void end_web_process() { webkit_web_view_terminate_web_process(view_); }
  // A browser's zoom: the page lays out on fewer CSS pixels, text and images alike.
  void zoom(double level) { webkit_web_view_set_zoom_level(view_, level); }

 private:
  static gboolean on_decide_policy(WebKitWebView* view, WebKitPolicyDecision* decision, WebKitPolicyDecisionType type,
                                   gpointer self);
  static GtkWidget* on_create(WebKitWebView* view, WebKitNavigationAction* action, gpointer self);
  static gboolean on_permission(WebKitWebView* view, WebKitPermissionRequest* request, gpointer self);
  static gboolean on_permission_query(WebKitWebView* view, WebKitPermissionStateQuery* query, gpointer self);
  static void on_load_changed(WebKitWebView* view, WebKitLoadEvent event, gpointer self);
  static gboolean on_load_failed(WebKitWebView* view, WebKitLoadEvent event, char* uri, GError* error, gpointer self);
  static gboolean on_tls_failed(WebKitWebView* view, char* uri, GTlsCertificate* certificate,
                                GTlsCertificateFlags errors, gpointer self);
  static void on_uri(GObject* view, GParamSpec* spec, gpointer self);
  static void on_terminated(WebKitWebView* view, WebKitWebProcessTerminationReason reason, gpointer self);
  static void on_responsive(GObject* view, GParamSpec* spec, gpointer self);
  // The page's own script errors, as its web process's extension tells them.
  static gboolean on_page_error(WebKitWebView* view, WebKitUserMessage* message, gpointer self);
  void load_fresh(const std::string& uri);
  // An event of the empty document that warm() loaded, kept from the display.
  bool warming(const char* uri);

  ViewId id_;
  Display& display_;
  WebKitWebView* view_ = nullptr;
  GCancellable* cancellable_ = g_cancellable_new();
  bool warming_ = false;  // the empty document of warm() is loading
  Signals signals_;
};

// What a failed load's error says, in the display's terms.
LoadFailure load_failure(const GError* error);

}  // namespace vd::shell::gtk
