#include "gtk/page_view.hpp"

#include <iostream>
#include <string>
#include <utility>

#include "bridge/page_bridge.hpp"
#include "content/asset_set.hpp"
#include "display/view_policy.hpp"
#include "gtk/drop_handler.hpp"
#include "gtk/frame_memory.hpp"
#include "gtk/view_settings.hpp"
#include "gtk/web_context.hpp"
#include "gtk/web_process.hpp"

namespace vd::shell::gtk {

namespace {

// Whether a channel message may be read at all; asked of the script engine, so that a flood of long
// texts is neither converted nor parsed.
bool admissible(JSCValue* value, const std::string& prefix) {
  if (!jsc_value_is_string(value)) return false;
  JSCContext* context = jsc_value_get_context(value);
  JSCValue* check =
      jsc_context_evaluate(context, "(function (m, max, p) { return m.length <= max && m.startsWith(p); })", -1);
  JSCValue* verdict =
      jsc_value_function_call(check, JSC_TYPE_VALUE, value, G_TYPE_UINT, static_cast<guint>(kMaxPageMessage),
                              G_TYPE_STRING, prefix.c_str(), G_TYPE_NONE);
  bool ok = verdict && jsc_value_to_boolean(verdict);
  jsc_context_clear_exception(context);
  if (verdict) g_object_unref(verdict);
  g_object_unref(check);
  return ok;
}

}  // namespace

std::uint64_t PageView::PendingReplies::add(WebKitScriptMessageReply* reply, JSCContext* context) {
  const std::uint64_t id = next_++;
  entries_.emplace(id, Entry{webkit_script_message_reply_ref(reply), JSC_CONTEXT(g_object_ref(context))});
  return id;
}

void PageView::PendingReplies::answer(std::uint64_t id, const std::string& text) {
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

PageView::PendingReplies::~PendingReplies() {
  for (const auto& [id, entry] : entries_) {
    webkit_script_message_reply_unref(entry.reply);
    g_object_unref(entry.context);
  }
}

Result<std::unique_ptr<PageView>> PageView::create(Host& host, const WebContexts& contexts, std::string label,
                                                   const config::WindowConfig& definition, bool accelerated) {
  std::unique_ptr<PageView> self(new PageView(host, std::move(label)));

  // The page scripts come with each load of the page; see load_page.
  self->content_manager_ = webkit_user_content_manager_new();
  const std::string channel(kBridgeChannel);
  webkit_user_content_manager_register_script_message_handler_with_reply(self->content_manager_, channel.c_str(),
                                                                         nullptr);
  self->signals_.connect(self->content_manager_, ("script-message-with-reply-received::" + channel).c_str(),
                         G_CALLBACK(on_message), self.get());

  WebKitSettings* settings = view_settings(definition.javascript, accelerated);
  // The page's reload timer is the display's only clock, and it runs while the content view covers the
  // page, which WebKit then counts as hidden: hidden pages' timers would be stretched to seconds.
  set_feature(settings, "HiddenPageDOMTimerThrottling", false);

  self->view_ = WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", contexts.page(), "network-session",
                                             contexts.session(), "user-content-manager", self->content_manager_,
                                             "settings", settings, nullptr));
  g_object_unref(settings);
  if (!self->view_) return Result<std::unique_ptr<PageView>>::failure("the web view could not be created");
  g_object_ref_sink(self->view_);
  PageView* raw = self.get();
  self->signals_.connect(self->view_, "load-changed", G_CALLBACK(on_load_changed), raw);
  self->signals_.connect(self->view_, "decide-policy", G_CALLBACK(on_decide_policy), raw);
  self->signals_.connect(self->view_, "web-process-terminated", G_CALLBACK(on_terminated), raw);
  self->signals_.connect(self->view_, "notify::is-web-process-responsive", G_CALLBACK(on_responsive), raw);
  take_drops(self->widget(),
             [&host](const std::string& event, Json payload) { host.emit_event(event, std::move(payload)); });
  return self;
}

PageView::~PageView() {
  signals_.clear();
  g_cancellable_cancel(cancellable_);
  g_object_unref(cancellable_);
  if (view_) g_object_unref(view_);
  if (content_manager_) g_object_unref(content_manager_);
}

void PageView::load_page(StartMode start) {
  // The start mode is part of the page bridge, which every load of the page gets anew.
  webkit_user_content_manager_remove_all_scripts(content_manager_);
  for (const auto& source : host_.page_scripts(start)) {
    WebKitUserScript* script = webkit_user_script_new(source.c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                                                      WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, nullptr, nullptr);
    webkit_user_content_manager_add_script(content_manager_, script);
    webkit_user_script_unref(script);
  }
  webkit_web_view_load_uri(view_, std::string(content::kPageOrigin).c_str());
}

void PageView::escape(std::function<void(bool taken)> answered) {
  static const std::string kToggle =
      with_bridge_global("(function (b) { return b ? b.__escape() : false; })(window[@GLOBAL@])");
  webkit_web_view_evaluate_javascript(
      view_, kToggle.c_str(), -1, nullptr, nullptr, cancellable_,
      [](GObject* view, GAsyncResult* result, gpointer data) {
        std::unique_ptr<std::function<void(bool)>> answered(static_cast<std::function<void(bool)>*>(data));
        GError* error = nullptr;
        JSCValue* value = webkit_web_view_evaluate_javascript_finish(WEBKIT_WEB_VIEW(view), result, &error);
        const bool taken = value && jsc_value_is_boolean(value) && jsc_value_to_boolean(value);
        if (value) g_object_unref(value);
        // Cancelled only when this view goes away.
        const bool cancelled = g_error_matches(error, G_IO_ERROR, G_IO_ERROR_CANCELLED);
        g_clear_error(&error);
        if (!cancelled) (*answered)(taken);
      },
      new std::function<void(bool)>(std::move(answered)));
}

void PageView::ping(std::function<void()> answered) { gtk::ping(view_, cancellable_, std::move(answered)); }

void PageView::eval(const std::string& script) {
  webkit_web_view_evaluate_javascript(view_, script.c_str(), static_cast<gssize>(script.size()), nullptr, nullptr,
                                      nullptr, nullptr, nullptr);
}

gboolean PageView::on_message(WebKitUserContentManager*, JSCValue* value, WebKitScriptMessageReply* reply,
                              gpointer data) {
  auto* self = static_cast<PageView*>(data);
  const std::uint64_t id = self->replies_->add(reply, jsc_value_get_context(value));
  // Called on the main thread; a reply answered after this web view is gone finds nothing to answer.
  auto answer = [replies = std::weak_ptr<PendingReplies>(self->replies_), id](std::string text) {
    if (auto pending = replies.lock()) pending->answer(id, text);
  };
  // Length and signature first: converting and parsing a flood would stall the loop.
  char* text = admissible(value, self->host_.page_message_prefix()) ? jsc_value_to_string(value) : nullptr;
  const char* uri = webkit_web_view_get_uri(self->view_);
  // The window's label names the web view too: each window holds exactly one display page.
  self->host_.page_message(text ? text : "", {self->label_, self->label_, uri ? uri : ""}, std::move(answer));
  g_free(text);
  return TRUE;
}

gboolean PageView::on_decide_policy(WebKitWebView*, WebKitPolicyDecision* decision, WebKitPolicyDecisionType type,
                                    gpointer) {
  carry_out(decision, decide(ViewKind::Page, question_of(decision, type), content::kPageOrigin));
  return TRUE;
}

void PageView::on_load_changed(WebKitWebView*, WebKitLoadEvent event, gpointer data) {
  auto* self = static_cast<PageView*>(data);
  if (event == WEBKIT_LOAD_FINISHED) {
    release_free_heap_soon();
    if (self->display_) self->display_->page_loaded();
  }
  if (event != WEBKIT_LOAD_COMMITTED) return;
  self->host_.document_committed(self->label_);
  const char* uri = webkit_web_view_get_uri(self->view_);
  auto verdict = page_navigation(uri ? uri : "", content::kPageOrigin);
  if (!verdict.allowed) {
    // Past the navigation policy by a way it does not know; the display decides how the page comes back.
    std::cerr << verdict.line << std::endl;
    if (self->display_) self->display_->page_strayed();
  }
}

void PageView::on_terminated(WebKitWebView*, WebKitWebProcessTerminationReason reason, gpointer data) {
  auto* self = static_cast<PageView*>(data);
  if (self->display_) self->display_->web_process_ended(kPageView, why_ended(reason));
}

void PageView::on_responsive(GObject*, GParamSpec*, gpointer data) {
  auto* self = static_cast<PageView*>(data);
  if (self->display_ && !webkit_web_view_get_is_web_process_responsive(self->view_)) {
    self->display_->web_process_unresponsive(kPageView);
  }
}

}  // namespace vd::shell::gtk
