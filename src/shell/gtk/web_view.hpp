#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>

#include <webkit/webkit.h>

#include "base/result.hpp"
#include "shell/backend.hpp"
#include "shell/gtk/frame_report.hpp"
#include "shell/gtk/web_process_watch.hpp"
#include "shell/restart_pause.hpp"

namespace vd::shell::gtk {

// One web view on the backend's web context: the page scripts, the bridge channel and the replies it
// still owes the page.
class WebView {
 public:
  static Result<std::unique_ptr<WebView>> create(Host& host, WebKitWebContext* context, std::string label,
                                                 const config::WindowConfig& definition, bool accelerated);
  ~WebView();
  WebView(const WebView&) = delete;
  WebView& operator=(const WebView&) = delete;

  WebKitWebView* view() const { return view_; }
  GtkWidget* widget() const { return GTK_WIDGET(view_); }
  const std::string& label() const { return label_; }
  void load(const std::string& uri);
  void eval(const std::string& script);
  // Loads the display page afresh, coming up as `start` says.
  void load_page(StartMode start);
  // One press of Escape, taken from the window before any document saw it: one toggle in the page.
  void escape();
  // The page switched its display on or off.
  void display_state(bool on) { display_on_ = on; }
  // Ends the web process on purpose and loads the page again in `mode` after the usual pause.
  void restart_web_process(const std::string& why, StartMode mode);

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
  void web_process_ended(const std::string& why);
  // One press handed to the page, which answers whether its document took it.
  struct EscapeCall {
    WebView* view;
    unsigned round;
  };
  static void on_escape_answered(GObject* view, GAsyncResult* result, gpointer call);
  static gboolean on_escape_unanswered(gpointer self);
  void keep_escape();
  static gboolean on_escape_resend(gpointer self);

  Host& host_;
  std::string label_;
  WebKitWebView* view_ = nullptr;
  WebKitUserContentManager* content_manager_ = nullptr;
  std::shared_ptr<PendingReplies> replies_ = std::make_shared<PendingReplies>();
  GCancellable* cancellable_ = g_cancellable_new();
  // Escape presses the page has not answered yet, and the timer that gives up on them; a new round
  // starts when it has, so that late answers are not taken for new presses.
  unsigned escapes_unanswered_ = 0;
  guint escape_timer_ = 0;
  unsigned escape_round_ = 0;
  // Presses that came while the page's document was not there yet, sent again shortly.
  unsigned escapes_kept_ = 0;
  unsigned escape_resends_ = 0;
  guint resend_timer_ = 0;
  std::unique_ptr<WebProcessWatch> watch_;
  std::unique_ptr<FrameReport> frame_report_;
  RestartPause pause_;
  bool display_on_ = false;
  std::optional<StartMode> next_mode_;  // the start mode of the reload after an end we caused
  guint reload_timer_ = 0;              // set while no web process runs the page: until its reload
  StartMode reload_mode_ = StartMode::Normal;
};

}  // namespace vd::shell::gtk
