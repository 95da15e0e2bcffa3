#include "gtk/content_view.hpp"

#include <iostream>

#include "display/view_policy.hpp"
#include "gtk/frame_rate.hpp"
#include "gtk/view_settings.hpp"
#include "gtk/web_context.hpp"
#include "gtk/web_process.hpp"

namespace vd::shell::gtk {

namespace {

// Scripts the host runs in the page (setting its address back) run in a world of their
// own, which the page's scripts cannot see.
constexpr const char* kHostWorld = "vellmark-host";
constexpr const char* kBlank = "about:blank";

std::string uri_of(WebKitURIRequest* request) {
  const char* uri = request ? webkit_uri_request_get_uri(request) : nullptr;
  return uri ? uri : "";
}

void tell(const Verdict& verdict) {
  if (!verdict.allowed) std::cerr << verdict.line << std::endl;
}

// Asks the extension the content's web processes load (extension/size_extension.cpp) the question
// `name`; `replied` gets the answer's parameters, or null when there were none or the process could not
// answer, unless the view went meanwhile.
void ask_extension(WebKitWebView* view, const char* name, GCancellable* cancellable,
                   std::function<void(GVariant*)> replied) {
  webkit_web_view_send_message_to_page(
      view, webkit_user_message_new(name, nullptr), cancellable,
      [](GObject* source, GAsyncResult* result, gpointer data) {
        std::unique_ptr<std::function<void(GVariant*)>> replied(static_cast<std::function<void(GVariant*)>*>(data));
        GError* error = nullptr;
        WebKitUserMessage* reply = webkit_web_view_send_message_to_page_finish(WEBKIT_WEB_VIEW(source), result, &error);
        const bool cancelled = g_error_matches(error, G_IO_ERROR, G_IO_ERROR_CANCELLED);
        g_clear_error(&error);
        if (!cancelled) (*replied)(reply ? webkit_user_message_get_parameters(reply) : nullptr);
        if (reply) g_object_unref(reply);
      },
      new std::function<void(GVariant*)>(std::move(replied)));
}

}  // namespace

LoadFailure load_failure(const GError* error) {
  using Kind = LoadFailure::Kind;
  const std::string text = error ? error->message : "unknown error";
  if (!error) return {Kind::Failed, 0, text};
  // Another navigation took its place, or its response was kept from the screen (a server error, a
  // download): said elsewhere if at all.
  if (g_error_matches(error, WEBKIT_NETWORK_ERROR, WEBKIT_NETWORK_ERROR_CANCELLED) ||
      g_error_matches(error, WEBKIT_POLICY_ERROR, WEBKIT_POLICY_ERROR_FRAME_LOAD_INTERRUPTED_BY_POLICY_CHANGE)) {
    return {Kind::Cancelled, 0, text};
  }
  if (error->domain == G_RESOLVER_ERROR) return {Kind::Dns, 0, text};
  if (error->domain == G_TLS_ERROR) return {Kind::Tls, 0, text};
  if (g_error_matches(error, G_IO_ERROR, G_IO_ERROR_CONNECTION_REFUSED)) return {Kind::Refused, 0, text};
  if (g_error_matches(error, G_IO_ERROR, G_IO_ERROR_TIMED_OUT)) return {Kind::Timeout, 0, text};
  if (error->domain == G_IO_ERROR) return {Kind::Network, 0, text};
  return {Kind::Failed, 0, text};
}

ContentView::ContentView(ViewId id, const WebContexts& contexts, bool accelerated, Display& display)
    : id_(id), display_(display) {
  WebKitSettings* settings = view_settings(true, accelerated);
  // A page asking for full screen does not change the window; the operator's F11 does.
  webkit_settings_set_enable_fullscreen(settings, FALSE);
  // Nothing of ours (no scripts, no message handler) unless the operator holds animations to a lower
  // frame rate, which in software rendering costs less CPU per second (README, "Rendering").
  WebKitUserContentManager* manager = webkit_user_content_manager_new();
  if (const auto fps = contexts.content_fps()) hold_frame_rate(manager, *fps);
  view_ =
      WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", contexts.content(), "network-session",
                                   contexts.session(), "user-content-manager", manager, "settings", settings, nullptr));
  g_object_unref(manager);
  g_object_unref(settings);
  g_object_ref_sink(view_);
  signals_.connect(view_, "decide-policy", G_CALLBACK(on_decide_policy), this);
  signals_.connect(view_, "create", G_CALLBACK(on_create), this);
  signals_.connect(view_, "permission-request", G_CALLBACK(on_permission), this);
  signals_.connect(view_, "query-permission-state", G_CALLBACK(on_permission_query), this);
  signals_.connect(view_, "load-changed", G_CALLBACK(on_load_changed), this);
  signals_.connect(view_, "load-failed", G_CALLBACK(on_load_failed), this);
  signals_.connect(view_, "load-failed-with-tls-errors", G_CALLBACK(on_tls_failed), this);
  signals_.connect(view_, "notify::uri", G_CALLBACK(on_uri), this);
  signals_.connect(view_, "web-process-terminated", G_CALLBACK(on_terminated), this);
  signals_.connect(view_, "notify::is-web-process-responsive", G_CALLBACK(on_responsive), this);
  signals_.connect(view_, "user-message-received", G_CALLBACK(on_page_error), this);
}

ContentView::~ContentView() {
  signals_.clear();
  g_cancellable_cancel(cancellable_);
  g_object_unref(cancellable_);
  // The web process goes with the last view on it.
  g_object_unref(view_);
}

void ContentView::warm() {
  warming_ = true;
  webkit_web_view_load_uri(view_, kBlank);
}

bool ContentView::warming(const char* uri) { return warming_ && uri && std::string_view(uri) == kBlank; }

void ContentView::load(const std::string& uri, LoadWay way) {
  switch (way) {
    case LoadWay::Reload:
      webkit_web_view_reload(view_);
      return;
    case LoadWay::ResetAddress: {
      // A reload keeps the address the page went to (a #hash it set, another path); setting the
      // configured one back first reloads exactly that, with a reload's revalidation.
      const std::string script = "history.replaceState(history.state, '', " + Json(uri).dump() + "); true";
      struct Call {
        ContentView* self;
        std::string uri;
      };
      webkit_web_view_evaluate_javascript(
          view_, script.c_str(), -1, kHostWorld, nullptr, cancellable_,
          [](GObject* view, GAsyncResult* result, gpointer data) {
            std::unique_ptr<Call> call(static_cast<Call*>(data));
            GError* error = nullptr;
            JSCValue* value = webkit_web_view_evaluate_javascript_finish(WEBKIT_WEB_VIEW(view), result, &error);
            if (value) g_object_unref(value);
            const bool cancelled = g_error_matches(error, G_IO_ERROR, G_IO_ERROR_CANCELLED);
            const bool failed = error != nullptr;
            g_clear_error(&error);
            if (cancelled) return;
            const char* now = webkit_web_view_get_uri(WEBKIT_WEB_VIEW(view));
            if (!failed && now && call->uri == now)
              webkit_web_view_reload(WEBKIT_WEB_VIEW(view));
            else
              call->self->load_fresh(call->uri);
          },
          new Call{this, uri});
      return;
    }
    case LoadWay::Fresh:
      load_fresh(uri);
      return;
  }
}

void ContentView::load_fresh(const std::string& uri) {
  // The document is asked of the server, whatever the cache holds of it.
  WebKitURIRequest* request = webkit_uri_request_new(uri.c_str());
  soup_message_headers_replace(webkit_uri_request_get_http_headers(request), "Cache-Control", "no-cache");
  webkit_web_view_load_request(view_, request);
  g_object_unref(request);
}

void ContentView::measure(std::function<void(std::uint64_t kib)> measured) {
  ask_extension(view_, "vellmark-size", cancellable_, [measured = std::move(measured)](GVariant* size) {
    measured(size && g_variant_is_of_type(size, G_VARIANT_TYPE_UINT64) ? g_variant_get_uint64(size) : 0);
  });
}

void ContentView::structure(std::function<void(Structure)> told) {
  ask_extension(view_, "vellmark-structure", cancellable_, [told = std::move(told)](GVariant* found) {
    Structure out;
    if (found && g_variant_is_of_type(found, G_VARIANT_TYPE("(tt)"))) {
      guint64 elements = 0;
      guint64 since = 0;
      g_variant_get(found, "(tt)", &elements, &since);
      out = {true, elements, std::chrono::milliseconds(since)};
    }
    told(out);
  });
}

void ContentView::ping(std::function<void()> answered) {
  // Answered on the web process's main thread, which a page's busy loop holds up as it would a script.
  // An error is an answer too: a process without a document answers at once.
  ask_extension(view_, "vellmark-beat", cancellable_, [answered = std::move(answered)](GVariant*) { answered(); });
}

gboolean ContentView::on_decide_policy(WebKitWebView*, WebKitPolicyDecision* decision, WebKitPolicyDecisionType type,
                                       gpointer data) {
  auto* self = static_cast<ContentView*>(data);
  const PolicyQuestion question = question_of(decision, type);
  // The empty document that warm() loads is ours.
  if (question.kind == PolicyQuestion::Kind::Navigation && self->warming(question.uri.c_str())) {
    webkit_policy_decision_use(decision);
    return TRUE;
  }
  const Verdict verdict = decide(ViewKind::Content, question, {});
  // Kept from the screen without a line of its own: the display tells why the load failed.
  if (verdict.allowed && question.kind == PolicyQuestion::Kind::Response && question.top_document &&
      !self->display_.content_response(self->id_, question.status)) {
    webkit_policy_decision_ignore(decision);
    return TRUE;
  }
  carry_out(decision, verdict);
  return TRUE;
}

GtkWidget* ContentView::on_create(WebKitWebView*, WebKitNavigationAction* action, gpointer) {
  // Only reached should the new-window decision ever be skipped.
  tell(new_window(uri_of(webkit_navigation_action_get_request(action))));
  return nullptr;
}

gboolean ContentView::on_permission(WebKitWebView*, WebKitPermissionRequest* request, gpointer) {
  // Nobody sits at a display to answer: location, notifications, camera, microphone, pointer lock
  // and the rest are denied.
  webkit_permission_request_deny(request);
  return TRUE;
}

gboolean ContentView::on_permission_query(WebKitWebView*, WebKitPermissionStateQuery* query, gpointer) {
  webkit_permission_state_query_finish(query, WEBKIT_PERMISSION_STATE_DENIED);
  return TRUE;
}

void ContentView::on_load_changed(WebKitWebView* view, WebKitLoadEvent event, gpointer data) {
  auto* self = static_cast<ContentView*>(data);
  if (self->warming_) {
    if (self->warming(webkit_web_view_get_uri(view))) {
      if (event == WEBKIT_LOAD_FINISHED) self->warming_ = false;
      return;
    }
    // The first real load has begun; the empty document's cancelling, if any, came before.
    self->warming_ = false;
  }
  if (event == WEBKIT_LOAD_STARTED) {
    self->display_.content_started(self->id_);
  } else if (event == WEBKIT_LOAD_COMMITTED) {
    const char* uri = webkit_web_view_get_uri(view);
    auto verdict = content_document(uri ? uri : "");
    if (!verdict.allowed) {
      // Past the navigation policy by a way it does not know (about:blank has no response to decide).
      tell(verdict);
      webkit_web_view_stop_loading(view);
      self->display_.content_strayed(self->id_);
      return;
    }
    self->display_.content_committed(self->id_);
  } else if (event == WEBKIT_LOAD_FINISHED) {
    self->display_.content_finished(self->id_);
  }
}

gboolean ContentView::on_load_failed(WebKitWebView*, WebKitLoadEvent, char* uri, GError* error, gpointer data) {
  auto* self = static_cast<ContentView*>(data);
  if (self->warming(uri)) {
    self->warming_ = false;
    return TRUE;
  }
  self->display_.content_failed(self->id_, load_failure(error));
  // No error page of WebKit's: the page on screen stays.
  return TRUE;
}

gboolean ContentView::on_tls_failed(WebKitWebView*, char*, GTlsCertificate*, GTlsCertificateFlags, gpointer data) {
  auto* self = static_cast<ContentView*>(data);
  self->display_.content_failed(self->id_, {LoadFailure::Kind::Tls, 0, "the server's certificate is not valid"});
  return TRUE;
}

void ContentView::on_uri(GObject*, GParamSpec*, gpointer data) {
  auto* self = static_cast<ContentView*>(data);
  const char* uri = webkit_web_view_get_uri(self->view_);
  if (self->warming(uri)) return;
  self->display_.content_address(self->id_, uri ? uri : "");
}

void ContentView::on_terminated(WebKitWebView*, WebKitWebProcessTerminationReason reason, gpointer data) {
  auto* self = static_cast<ContentView*>(data);
  self->display_.web_process_ended(self->id_, why_ended(reason));
}

void ContentView::on_responsive(GObject*, GParamSpec*, gpointer data) {
  auto* self = static_cast<ContentView*>(data);
  if (!webkit_web_view_get_is_web_process_responsive(self->view_)) self->display_.web_process_unresponsive(self->id_);
}

gboolean ContentView::on_page_error(WebKitWebView*, WebKitUserMessage* message, gpointer data) {
  auto* self = static_cast<ContentView*>(data);
  // Sent by extension/page_errors.cpp, which wants no reply. The web process is the page's: what it
  // sends is only counted and shown, and the display makes its text fit for a line.
  const char* name = webkit_user_message_get_name(message);
  GVariant* parameters = webkit_user_message_get_parameters(message);
  if (g_strcmp0(name, "vellmark-page-error") == 0) {
    if (parameters && g_variant_is_of_type(parameters, G_VARIANT_TYPE_STRING)) {
      gsize size = 0;
      const char* text = g_variant_get_string(parameters, &size);
      self->display_.content_page_error(self->id_, std::string(text, size));
    }
    return TRUE;
  }
  if (g_strcmp0(name, "vellmark-page-errors-untold") == 0) {
    if (parameters && g_variant_is_of_type(parameters, G_VARIANT_TYPE_UINT32))
      self->display_.content_page_errors_untold(self->id_, g_variant_get_uint32(parameters));
    return TRUE;
  }
  return FALSE;
}

}  // namespace vd::shell::gtk
