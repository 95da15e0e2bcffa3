#include "shell/gtk/frame_report.hpp"

#include <iostream>

#include "content/asset_set.hpp"
#include "shell/frame_refusal.hpp"
#include "shell/page_bridge.hpp"

namespace vd::shell::gtk {

namespace {

// Bounds the addresses remembered: a page might send its frame to ever new ones.
constexpr std::size_t kRemembered = 64;

const char* header(SoupMessageHeaders* headers, const char* name) {
  const char* value = headers ? soup_message_headers_get_list(headers, name) : nullptr;
  return value ? value : "";
}

}  // namespace

FrameReport::FrameReport(WebKitWebView* view) : view_(view) {
  g_signal_connect(view_, "decide-policy", G_CALLBACK(on_decide_policy), this);
  g_signal_connect(view_, "resource-load-started", G_CALLBACK(on_resource), this);
}

FrameReport::~FrameReport() { g_signal_handlers_disconnect_by_data(view_, this); }

gboolean FrameReport::on_decide_policy(WebKitWebView*, WebKitPolicyDecision* decision, WebKitPolicyDecisionType type,
                                       gpointer data) {
  auto* self = static_cast<FrameReport*>(data);
  // WebKit asks about the responses of the top-level document only; a frame's document is known by
  // the address its navigation went to, and its response is read from the resource.
  if (type == WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION) {
    WebKitNavigationAction* action =
        webkit_navigation_policy_decision_get_navigation_action(WEBKIT_NAVIGATION_POLICY_DECISION(decision));
    const char* uri = webkit_uri_request_get_uri(webkit_navigation_action_get_request(action));
    if (uri && !is_page_origin(uri, content::kPageOrigin)) {
      if (self->frame_uris_.size() >= kRemembered) self->frame_uris_.clear();
      self->frame_uris_.insert(uri);
    }
  }
  // Only watching: whatever else decides on the load still does.
  return FALSE;
}

void FrameReport::on_resource(WebKitWebView*, WebKitWebResource* resource, WebKitURIRequest* request,
                              gpointer data) {
  auto* self = static_cast<FrameReport*>(data);
  const char* uri = webkit_uri_request_get_uri(request);
  if (!uri || !self->frame_uris_.count(uri)) return;
  // Among these is the display page's probe of the address (a HEAD): a document refused for its
  // headers is cancelled before its resource has a response, but the probe's has the same headers.
  g_signal_connect(resource, "finished", G_CALLBACK(on_finished), self);
  g_signal_connect(resource, "failed", G_CALLBACK(on_failed), self);
}

FrameReport::Seen FrameReport::check_response(WebKitWebResource* resource) {
  WebKitURIResponse* response = webkit_web_resource_get_response(resource);
  if (!response) return Seen::Nothing;
  const std::string uri = webkit_web_resource_get_uri(resource);
  SoupMessageHeaders* headers = webkit_uri_response_get_http_headers(response);
  guint status = webkit_uri_response_get_status_code(response);
  auto refusal = frame_refusal(header(headers, "X-Frame-Options"), header(headers, "Content-Security-Policy"),
                               content::kPageOrigin);
  if (refusal) {
    tell(uri, "refuses to be shown in a frame (" + *refusal + ")");
    return Seen::Told;
  }
  if (status >= 400) {
    tell(uri, "answered with HTTP status " + std::to_string(status));
    return Seen::Told;
  }
  return Seen::Fine;
}

void FrameReport::on_finished(WebKitWebResource* resource, gpointer data) {
  auto* self = static_cast<FrameReport*>(data);
  // Also after a failure, which has been told already; only a good answer makes the page shown again.
  if (self->check_response(resource) == Seen::Fine) self->told_.erase(webkit_web_resource_get_uri(resource));
}

void FrameReport::on_failed(WebKitWebResource* resource, GError* error, gpointer data) {
  auto* self = static_cast<FrameReport*>(data);
  if (self->check_response(resource) == Seen::Told) return;
  // A frame removed while it loaded is no failure.
  if (!error || g_error_matches(error, WEBKIT_NETWORK_ERROR, WEBKIT_NETWORK_ERROR_CANCELLED)) return;
  self->tell(webkit_web_resource_get_uri(resource), std::string("could not be loaded: ") + error->message);
}

void FrameReport::tell(const std::string& uri, const std::string& reason) {
  auto& last = told_[uri];
  if (last == reason) return;
  last = reason;
  std::cerr << "vellmark: the page " << uri << " " << reason << std::endl;
}

}  // namespace vd::shell::gtk
