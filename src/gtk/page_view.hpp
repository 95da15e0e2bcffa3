#pragma once

#include <webkit/webkit.h>

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>

#include "base/result.hpp"
#include "display/backend.hpp"
#include "display/display.hpp"
#include "gtk/signals.hpp"

namespace vd::shell::gtk {

class WebContexts;

// The display page's web view: the page scripts, the bridge channel and the replies it still owes the
// page. It only does what it is asked and tells the display what happened.
class PageView {
 public:
  static Result<std::unique_ptr<PageView>> create(Host& host, const WebContexts& contexts, std::string label,
                                                  const config::WindowConfig& definition, bool accelerated);
  ~PageView();
  PageView(const PageView&) = delete;
  PageView& operator=(const PageView&) = delete;

  WebKitWebView* view() const { return view_; }
  GtkWidget* widget() const { return GTK_WIDGET(view_); }
  const std::string& label() const { return label_; }
  // Where the view's events go from now on.
  void set_display(Display* display) { display_ = display; }

  void eval(const std::string& script);
  // Loads the display page afresh, coming up as `start` says.
  void load_page(StartMode start);
  // Hands one Escape press to the page, which answers whether its document took it.
  void escape(std::function<void(bool taken)> answered);
  void ping(std::function<void()> answered);
  void end_web_process() { webkit_web_view_terminate_web_process(view_); }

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

  PageView(Host& host, std::string label) : host_(host), label_(std::move(label)) {}

  static gboolean on_message(WebKitUserContentManager* manager, JSCValue* value, WebKitScriptMessageReply* reply,
                             gpointer self);
  static void on_load_changed(WebKitWebView* view, WebKitLoadEvent event, gpointer self);
  static gboolean on_decide_policy(WebKitWebView* view, WebKitPolicyDecision* decision, WebKitPolicyDecisionType type,
                                   gpointer self);
  static void on_terminated(WebKitWebView* view, WebKitWebProcessTerminationReason reason, gpointer self);
  static void on_responsive(GObject* view, GParamSpec* spec, gpointer self);

  Host& host_;
  std::string label_;
  Display* display_ = nullptr;
  WebKitWebView* view_ = nullptr;
  WebKitUserContentManager* content_manager_ = nullptr;
  std::shared_ptr<PendingReplies> replies_ = std::make_shared<PendingReplies>();
  GCancellable* cancellable_ = g_cancellable_new();
  Signals signals_;
};

}  // namespace vd::shell::gtk
