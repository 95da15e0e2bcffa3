#pragma once

#include <functional>
#include <memory>
#include <string>

#include <webkit/webkit.h>

namespace vd::shell::gtk {

// Watches a web view's web process: tells when it ended for any reason but our own quit, and ends it
// when it stops responding, so that the page can be loaded again in a fresh one.
class WebProcessWatch {
 public:
  // `ended` runs on the main thread with a few words saying why the process is gone.
  WebProcessWatch(WebKitWebView* view, std::function<void(const std::string& why)> ended);
  ~WebProcessWatch();
  WebProcessWatch(const WebProcessWatch&) = delete;
  WebProcessWatch& operator=(const WebProcessWatch&) = delete;

  // Ends the web process on purpose; `ended` then hears `why`.
  void end(const std::string& why);

 private:
  struct Beat;
  static void on_terminated(WebKitWebView* view, WebKitWebProcessTerminationReason reason, gpointer self);
  static void on_responsive(GObject* view, GParamSpec* spec, gpointer self);
  static gboolean on_tick(gpointer self);

  WebKitWebView* view_;
  std::function<void(const std::string&)> ended_;
  std::string ending_;  // why we end the process ourselves, until WebKit reports it gone
  std::shared_ptr<Beat> beat_;
  guint timer_ = 0;
};

}  // namespace vd::shell::gtk
