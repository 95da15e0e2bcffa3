#include "shell/gtk/web_view.hpp"

namespace vd::shell::gtk {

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
                                                 const config::WindowConfig& definition) {
  std::unique_ptr<WebView> self(new WebView(host, std::move(label)));

  self->content_manager_ = webkit_user_content_manager_new();
  for (const auto& source : host.page_scripts()) {
    WebKitUserScript* script = webkit_user_script_new(source.c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                                                      WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, nullptr, nullptr);
    webkit_user_content_manager_add_script(self->content_manager_, script);
    webkit_user_script_unref(script);
  }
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
  // Display boxes rarely have a GPU; software GL would cost about 70 MiB for nothing.
  webkit_settings_set_hardware_acceleration_policy(settings, WEBKIT_HARDWARE_ACCELERATION_POLICY_NEVER);

  self->view_ = WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", context, "user-content-manager",
                                             self->content_manager_, "settings", settings, nullptr));
  g_object_unref(settings);
  if (!self->view_) return Result<std::unique_ptr<WebView>>::failure("the web view could not be created");
  g_object_ref_sink(self->view_);
  g_signal_connect(self->view_, "load-changed", G_CALLBACK(on_load_changed), self.get());
  return self;
}

WebView::~WebView() {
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
  char* text = jsc_value_is_string(value) ? jsc_value_to_string(value) : nullptr;
  const char* uri = webkit_web_view_get_uri(self->view_);
  // The window's label names the web view too: each window holds exactly one.
  self->host_.page_message(text ? text : "", {self->label_, self->label_, uri ? uri : ""}, std::move(answer));
  g_free(text);
  return TRUE;
}

void WebView::on_load_changed(WebKitWebView*, WebKitLoadEvent event, gpointer data) {
  auto* self = static_cast<WebView*>(data);
  if (event == WEBKIT_LOAD_COMMITTED) self->host_.document_committed(self->label_);
}

}  // namespace vd::shell::gtk
