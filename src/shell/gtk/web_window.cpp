#include "shell/gtk/web_window.hpp"

#include "content/answer.hpp"
#include "shell/app.hpp"
#include "shell/gtk/gtk_backend.hpp"
#include "shell/gtk/menu.hpp"
#include "shell/gtk/window_icon.hpp"
#include "shell/page_bridge.hpp"

namespace vd::shell::gtk {

namespace {

// Keeps the reply and the script context alive until the host answers, possibly after a worker finished.
struct PendingReply {
  PendingReply(WebKitScriptMessageReply* r, JSCContext* c) : reply(webkit_script_message_reply_ref(r)),
                                                             context(JSC_CONTEXT(g_object_ref(c))) {}
  ~PendingReply() {
    webkit_script_message_reply_unref(reply);
    g_object_unref(context);
  }
  WebKitScriptMessageReply* reply;
  JSCContext* context;
};

}  // namespace

Result<std::unique_ptr<WebWindow>> WebWindow::create(GtkBackend& backend, const config::WindowConfig& definition) {
  std::unique_ptr<WebWindow> self(new WebWindow(backend, definition.label));
  App& app = backend.app();

  self->context_ = webkit_web_context_new();
  webkit_web_context_register_uri_scheme(self->context_, std::string(content::kScheme).c_str(), on_scheme_request,
                                         self.get(), nullptr);
  WebKitSecurityManager* security = webkit_web_context_get_security_manager(self->context_);
  webkit_security_manager_register_uri_scheme_as_secure(security, std::string(content::kScheme).c_str());
  webkit_security_manager_register_uri_scheme_as_cors_enabled(security, std::string(content::kScheme).c_str());

  self->content_manager_ = webkit_user_content_manager_new();
  for (const auto& source : app.page_scripts()) {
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

  self->view_ = WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", self->context_,
                                             "user-content-manager", self->content_manager_, "settings", settings,
                                             nullptr));
  g_object_unref(settings);
  if (!self->view_) return Result<std::unique_ptr<WebWindow>>::failure("the web view could not be created");
  g_object_ref_sink(self->view_);
  g_signal_connect(self->view_, "load-changed", G_CALLBACK(on_load_changed), self.get());

  self->window_ = gtk_application_window_new(backend.application());
  GtkWindow* window = GTK_WINDOW(self->window_);
  gtk_window_set_title(window, definition.title.c_str());
  gtk_window_set_default_size(window, static_cast<int>(definition.width), static_cast<int>(definition.height));
  gtk_window_set_resizable(window, definition.resizable);
  gtk_window_set_decorated(window, definition.decorations);
  gtk_window_set_deletable(window, definition.closable);
  gtk_application_window_set_show_menubar(GTK_APPLICATION_WINDOW(window), TRUE);
  apply_window_icon(window, app.config().default_window_icon);
  install_window_actions(GTK_APPLICATION_WINDOW(window), GTK_WIDGET(self->view_));
  gtk_window_set_child(window, GTK_WIDGET(self->view_));
  if (definition.fullscreen) gtk_window_fullscreen(window);
  if (definition.maximized) gtk_window_maximize(window);

  webkit_web_view_load_uri(self->view_, std::string(content::kPageOrigin).c_str());
  if (definition.visible) gtk_window_present(window);
  if (definition.focus) gtk_widget_grab_focus(GTK_WIDGET(self->view_));
  return self;
}

WebWindow::~WebWindow() {
  if (view_) {
    g_signal_handlers_disconnect_by_data(view_, this);
    g_object_unref(view_);
  }
  if (content_manager_) {
    g_signal_handlers_disconnect_by_data(content_manager_, this);
    g_object_unref(content_manager_);
  }
  if (context_) g_object_unref(context_);
}

void WebWindow::eval(const std::string& script) {
  webkit_web_view_evaluate_javascript(view_, script.c_str(), static_cast<gssize>(script.size()), nullptr, nullptr,
                                      nullptr, nullptr, nullptr);
}

void WebWindow::on_scheme_request(WebKitURISchemeRequest* request, gpointer data) {
  auto* self = static_cast<WebWindow*>(data);
  auto answer = content::answer(self->backend_.app().assets(), webkit_uri_scheme_request_get_uri(request));
  auto* body = new std::vector<unsigned char>(std::move(answer.body));
  GBytes* bytes = g_bytes_new_with_free_func(body->data(), body->size(),
                                             [](gpointer p) { delete static_cast<std::vector<unsigned char>*>(p); },
                                             body);
  GInputStream* stream = g_memory_input_stream_new_from_bytes(bytes);
  WebKitURISchemeResponse* response =
      webkit_uri_scheme_response_new(stream, static_cast<gint64>(g_bytes_get_size(bytes)));
  webkit_uri_scheme_response_set_status(response, static_cast<guint>(answer.status), nullptr);
  webkit_uri_scheme_response_set_content_type(response, answer.content_type.c_str());
  webkit_uri_scheme_request_finish_with_response(request, response);
  g_object_unref(response);
  g_object_unref(stream);
  g_bytes_unref(bytes);
}

gboolean WebWindow::on_message(WebKitUserContentManager*, JSCValue* value, WebKitScriptMessageReply* reply,
                               gpointer data) {
  auto* self = static_cast<WebWindow*>(data);
  auto pending = std::make_shared<PendingReply>(reply, jsc_value_get_context(value));
  auto answer = [pending](std::string text) {
    JSCValue* result = jsc_value_new_string(pending->context, text.c_str());
    webkit_script_message_reply_return_value(pending->reply, result);
    g_object_unref(result);
  };
  if (!jsc_value_is_string(value)) {
    answer(encode_outcome(Outcome::error("refused")));
    return TRUE;
  }
  char* text = jsc_value_to_string(value);
  const char* uri = webkit_web_view_get_uri(self->view_);
  // The window's label names the web view too: each window holds exactly one.
  CallContext caller{self->label_, self->label_, {}};
  self->backend_.app().on_page_message(text, uri ? uri : "", std::move(caller), std::move(answer));
  g_free(text);
  return TRUE;
}

void WebWindow::on_load_changed(WebKitWebView*, WebKitLoadEvent event, gpointer data) {
  auto* self = static_cast<WebWindow*>(data);
  // A new document has none of the old one's callbacks.
  if (event == WEBKIT_LOAD_COMMITTED) self->backend_.app().events().forget_webview(self->label_);
}

}  // namespace vd::shell::gtk
