#include "shell/gtk/web_view.hpp"

#include <iostream>
#include <string>
#include <utility>

#include "content/asset_set.hpp"
#include "shell/gtk/drop_handler.hpp"
#include "shell/gtk/frame_memory.hpp"
#include "shell/gtk/page_policy.hpp"
#include "shell/page_bridge.hpp"

namespace vd::shell::gtk {

namespace {

// A page that has not answered Escape in this time is taken to be stuck, its web process busy.
constexpr guint kEscapeAnswerMs = 1000;
// A press that found no page yet (its web process had just started) is sent again this often, for
// at most 30 s: the page is up well before that even on a loaded box.
constexpr guint kEscapeResendMs = 100;
constexpr unsigned kEscapeResendsMost = 300;

// Whether a channel message may be read at all; asked of the script engine, so that a flood of long
// texts is neither converted nor parsed.
bool admissible(JSCValue* value, const std::string& prefix) {
  if (!jsc_value_is_string(value)) return false;
  JSCContext* context = jsc_value_get_context(value);
  JSCValue* check = jsc_context_evaluate(
      context, "(function (m, max, p) { return m.length <= max && m.startsWith(p); })", -1);
  JSCValue* verdict = jsc_value_function_call(check, JSC_TYPE_VALUE, value, G_TYPE_UINT,
                                              static_cast<guint>(kMaxPageMessage), G_TYPE_STRING, prefix.c_str(),
                                              G_TYPE_NONE);
  bool ok = verdict && jsc_value_to_boolean(verdict);
  jsc_context_clear_exception(context);
  if (verdict) g_object_unref(verdict);
  g_object_unref(check);
  return ok;
}

}  // namespace

std::uint64_t WebView::PendingReplies::add(WebKitScriptMessageReply* reply, JSCContext* context) {
  const std::uint64_t id = next_++;
  entries_.emplace(id, Entry{webkit_script_message_reply_ref(reply), JSC_CONTEXT(g_object_ref(context))});
  return id;
}

void WebView::PendingReplies::answer(std::uint64_t id, const std::string& text) {
  const auto it = entries_.find(id);
  if (it == entries_.end()) return;
  const Entry entry = it->second;
  entries_.erase(it);
  JSCValue* result = jsc_value_new_string(entry.context, text.c_str());
  webkit_script_message_reply_return_value(entry.reply, result);
  g_object_unref(result);
  webkit_script_message_reply_unref(entry.reply);
  g_object_unref(entry.context);
}

WebView::PendingReplies::~PendingReplies() {
  for (const auto& [id, entry] : entries_) {
    webkit_script_message_reply_unref(entry.reply);
    g_object_unref(entry.context);
  }
}

Result<std::unique_ptr<WebView>> WebView::create(Host& host, WebKitWebContext* context, std::string label,
                                                 const config::WindowConfig& definition, bool accelerated) {
  std::unique_ptr<WebView> self(new WebView(host, std::move(label)));

  // The page scripts come with each load of the page; see load_page.
  self->content_manager_ = webkit_user_content_manager_new();
  const std::string channel(kBridgeChannel);
  webkit_user_content_manager_register_script_message_handler_with_reply(self->content_manager_, channel.c_str(),
                                                                         nullptr);
  g_signal_connect(self->content_manager_, ("script-message-with-reply-received::" + channel).c_str(),
                   G_CALLBACK(on_message), self.get());

  WebKitSettings* settings = webkit_settings_new();
  // The page bridge forwards console lines to standard output; WebKit would add them to standard error.
  webkit_settings_set_enable_write_console_messages_to_stdout(settings, FALSE);
  webkit_settings_set_enable_javascript(settings, definition.javascript);
  webkit_settings_set_enable_developer_extras(settings, FALSE);
  // Display boxes rarely have a GPU; software GL would cost about 70 MiB for nothing. A box with one
  // gets it (see rendering.hpp).
  webkit_settings_set_hardware_acceleration_policy(
      settings, accelerated ? WEBKIT_HARDWARE_ACCELERATION_POLICY_ALWAYS : WEBKIT_HARDWARE_ACCELERATION_POLICY_NEVER);

  self->view_ = WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", context, "user-content-manager",
                                             self->content_manager_, "settings", settings, nullptr));
  g_object_unref(settings);
  if (!self->view_) return Result<std::unique_ptr<WebView>>::failure("the web view could not be created");
  g_object_ref_sink(self->view_);
  g_signal_connect(self->view_, "load-changed", G_CALLBACK(on_load_changed), self.get());
  WebView* raw = self.get();
  self->watch_ = std::make_unique<WebProcessWatch>(self->view_, [raw](const std::string& why) {
    raw->web_process_ended(why);
  });
  // Before the page policy, which may settle a decision and so end the signal's emission.
  self->frame_report_ = std::make_unique<FrameReport>(self->view_);
  guard_page_policy(self->view_);
  take_drops(self->widget(), [&host](const std::string& event, Json payload) {
    host.emit_event(event, std::move(payload));
  });
  return self;
}

WebView::~WebView() {
  if (escape_timer_) g_source_remove(escape_timer_);
  if (resend_timer_) g_source_remove(resend_timer_);
  if (reload_timer_) g_source_remove(reload_timer_);
  // Our own quit: the web process goes with the view and nothing is restarted.
  watch_.reset();
  frame_report_.reset();
  g_cancellable_cancel(cancellable_);
  g_object_unref(cancellable_);
  if (view_) {
    g_signal_handlers_disconnect_by_data(view_, this);
    g_object_unref(view_);
  }
  if (content_manager_) {
    g_signal_handlers_disconnect_by_data(content_manager_, this);
    g_object_unref(content_manager_);
  }
}

void WebView::load(const std::string& uri) { webkit_web_view_load_uri(view_, uri.c_str()); }

void WebView::load_page(StartMode start) {
  // The start mode is part of the page bridge, which every load of the page gets anew.
  webkit_user_content_manager_remove_all_scripts(content_manager_);
  for (const auto& source : host_.page_scripts(start)) {
    WebKitUserScript* script = webkit_user_script_new(source.c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                                                      WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, nullptr, nullptr);
    webkit_user_content_manager_add_script(content_manager_, script);
    webkit_user_script_unref(script);
  }
  pause_.started(RestartPause::Clock::now());
  load(std::string(content::kPageOrigin));
}

void WebView::restart_web_process(const std::string& why, StartMode mode) {
  // Between an end and its reload there is no process to end: the reload comes up as asked.
  if (reload_timer_) {
    reload_mode_ = mode;
    return;
  }
  next_mode_ = mode;
  watch_->end(why);
}

void WebView::web_process_ended(const std::string& why) {
  reload_mode_ = next_mode_.value_or(display_on_ ? StartMode::Recover : StartMode::Normal);
  next_mode_.reset();
  auto pause = pause_.ended(RestartPause::Clock::now());
  std::cerr << "vellmark: the web process " << why << "; the display page is loaded again in "
            << pause.count() / 1000.0 << " s" << (reload_mode_ == StartMode::Recover ? ", switched on"
                : reload_mode_ == StartMode::Off   ? ", switched off"
                                                   : "")
            << std::endl;
  if (reload_timer_) g_source_remove(reload_timer_);
  reload_timer_ = g_timeout_add(
      static_cast<guint>(pause.count()),
      [](gpointer data) -> gboolean {
        auto* self = static_cast<WebView*>(data);
        self->reload_timer_ = 0;
        self->load_page(self->reload_mode_);
        return G_SOURCE_REMOVE;
      },
      this);
}

void WebView::escape() {
  // Until the reload no page can take the press: it decides how the page comes back instead.
  if (reload_timer_) {
    reload_mode_ = reload_mode_ == StartMode::Recover ? StartMode::Off : StartMode::Recover;
    return;
  }
  // Each press is one toggle in the page. Its answer shows that the web process still runs scripts;
  // a framed page that keeps it busy would otherwise keep the operator from the start screen.
  static const std::string kToggle =
      with_bridge_global("(function (b) { return b ? b.__escape() : false; })(window[@GLOBAL@])");
  ++escapes_unanswered_;
  webkit_web_view_evaluate_javascript(view_, kToggle.c_str(), -1, nullptr, nullptr, cancellable_, on_escape_answered,
                                      new EscapeCall{this, escape_round_});
  if (!escape_timer_) escape_timer_ = g_timeout_add(kEscapeAnswerMs, on_escape_unanswered, this);
}

void WebView::on_escape_answered(GObject* view, GAsyncResult* result, gpointer data) {
  std::unique_ptr<EscapeCall> call(static_cast<EscapeCall*>(data));
  GError* error = nullptr;
  JSCValue* value = webkit_web_view_evaluate_javascript_finish(WEBKIT_WEB_VIEW(view), result, &error);
  const bool taken = value && jsc_value_is_boolean(value) && jsc_value_to_boolean(value);
  if (value) g_object_unref(value);
  const bool cancelled = g_error_matches(error, G_IO_ERROR, G_IO_ERROR_CANCELLED);
  g_clear_error(&error);
  // Cancelled only when this web view goes away.
  if (cancelled) return;
  WebView* self = call->view;
  // The guard has ended the process for this press already.
  if (call->round != self->escape_round_) return;
  if (self->escapes_unanswered_ > 0 && --self->escapes_unanswered_ == 0 && self->escape_timer_) {
    g_source_remove(self->escape_timer_);
    self->escape_timer_ = 0;
  }
  if (taken) {
    self->escape_resends_ = 0;
  } else {
    // The document was not the page's (a new web process still on its empty one) or went with its
    // process: the press is not the operator's to lose.
    self->keep_escape();
  }
}

void WebView::keep_escape() {
  if (++escape_resends_ > kEscapeResendsMost) {
    escape_resends_ = 0;
    std::cerr << "vellmark: an Escape press found no display page to take it" << std::endl;
    return;
  }
  ++escapes_kept_;
  if (!resend_timer_) resend_timer_ = g_timeout_add(kEscapeResendMs, on_escape_resend, this);
}

gboolean WebView::on_escape_resend(gpointer data) {
  auto* self = static_cast<WebView*>(data);
  self->resend_timer_ = 0;
  for (unsigned n = std::exchange(self->escapes_kept_, 0); n > 0; --n) self->escape();
  return G_SOURCE_REMOVE;
}

gboolean WebView::on_escape_unanswered(gpointer data) {
  auto* self = static_cast<WebView*>(data);
  self->escape_timer_ = 0;
  if (self->escapes_unanswered_ == 0) return G_SOURCE_REMOVE;
  self->escapes_unanswered_ = 0;
  ++self->escape_round_;
  self->escapes_kept_ = 0;
  self->restart_web_process("was ended: the page did not answer Escape", StartMode::Off);
  return G_SOURCE_REMOVE;
}

void WebView::eval(const std::string& script) {
  webkit_web_view_evaluate_javascript(view_, script.c_str(), static_cast<gssize>(script.size()), nullptr, nullptr,
                                      nullptr, nullptr, nullptr);
}

gboolean WebView::on_message(WebKitUserContentManager*, JSCValue* value, WebKitScriptMessageReply* reply,
                             gpointer data) {
  auto* self = static_cast<WebView*>(data);
  const std::uint64_t id = self->replies_->add(reply, jsc_value_get_context(value));
  // Called on the main thread; a reply answered after this web view is gone finds nothing to answer.
  auto answer = [replies = std::weak_ptr<PendingReplies>(self->replies_), id](std::string text) {
    if (auto pending = replies.lock()) pending->answer(id, text);
  };
  // Length and signature first: converting and parsing a flood would stall the loop.
  char* text = admissible(value, self->host_.page_message_prefix()) ? jsc_value_to_string(value) : nullptr;
  const char* uri = webkit_web_view_get_uri(self->view_);
  // The window's label names the web view too: each window holds exactly one.
  self->host_.page_message(text ? text : "", {self->label_, self->label_, uri ? uri : ""}, std::move(answer));
  g_free(text);
  return TRUE;
}

void WebView::on_load_changed(WebKitWebView*, WebKitLoadEvent event, gpointer data) {
  auto* self = static_cast<WebView*>(data);
  if (event == WEBKIT_LOAD_FINISHED) release_free_heap_soon();
  if (event != WEBKIT_LOAD_COMMITTED) return;
  self->host_.document_committed(self->label_);
  const char* uri = webkit_web_view_get_uri(self->view_);
  if (!is_page_origin(uri ? uri : "", content::kPageOrigin)) {
    // Past the navigation policy by a way it does not know: the display page comes back.
    std::cerr << "refused a navigation of the top-level document: " << (uri ? uri : "") << std::endl;
    self->load_page(StartMode::Normal);
  }
}

}  // namespace vd::shell::gtk
