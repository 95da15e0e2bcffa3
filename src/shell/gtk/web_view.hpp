#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>

#include <webkit/webkit.h>

#include "base/result.hpp"
#include "shell/backend.hpp"

namespace vd::shell::gtk {

// One web view on the backend's web context: the page scripts, the bridge channel and the replies it
// still owes the page.
class WebView {
 public:
  static Result<std::unique_ptr<WebView>> create(Host& host, WebKitWebContext* context, std::string label,
                                                 const config::WindowConfig& definition);
  ~WebView();
  WebView(const WebView&) = delete;
  WebView& operator=(const WebView&) = delete;

  WebKitWebView* view() const { return view_; }
  GtkWidget* widget() const { return GTK_WIDGET(view_); }
  const std::string& label() const { return label_; }
  void load(const std::string& uri);
  void eval(const std::string& script);

 private:
  // The page's calls the host has not answered yet. Main thread only; the host's answer finds its entry
  // by number, so no WebKit object ever travels with a reply to a worker thread.
  class PendingReplies {
   public:
    std::uint64_t add(WebKitScriptMessageReply* reply, JSCContext* context);
    void answer(std::uint64_t id, const std::string& text);
    ~PendingReplies();

   private:
    struct Entry {
      WebKitScriptMessageReply* reply;
      JSCContext* context;
    };
    std::map<std::uint64_t, Entry> entries_;
    std::uint64_t next_ = 1;
  };

  WebView(Host& host, std::string label) : host_(host), label_(std::move(label)) {}

  static gboolean on_message(WebKitUserContentManager* manager, JSCValue* value, WebKitScriptMessageReply* reply,
                             gpointer self);
  static void on_load_changed(WebKitWebView* view, WebKitLoadEvent event, gpointer self);

  Host& host_;
  std::string label_;
  WebKitWebView* view_ = nullptr;
  WebKitUserContentManager* content_manager_ = nullptr;
  std::shared_ptr<PendingReplies> replies_ = std::make_shared<PendingReplies>();
};

}  // namespace vd::shell::gtk
