#include "shell/gtk/page_policy.hpp"

#include <iostream>
#include <string>
#include <string_view>

#include "content/asset_set.hpp"
#include "shell/page_bridge.hpp"

namespace vd::shell::gtk {

namespace {

void refused(std::string_view what, const char* uri) {
  std::cerr << "refused " << what << ": " << (uri ? uri : "") << std::endl;
}

bool outside_page_origin(const char* uri) { return !is_page_origin(uri ? uri : "", content::kPageOrigin); }

// Documents that come without a response never reach the response decision below. Frames rarely
// navigate to them, and a frame that is kept from it stays on the document it has.
bool without_response(const char* uri) {
  std::string_view text(uri ? uri : "");
  // A frame's srcdoc document never replaces the top-level one.
  if (text == "about:srcdoc") return false;
  return text.rfind("about:", 0) == 0 || text.rfind("javascript:", 0) == 0;
}

bool is_attachment(WebKitURIResponse* response) {
  SoupMessageHeaders* headers = webkit_uri_response_get_http_headers(response);
  if (!headers) return false;
  char* disposition = nullptr;
  bool attachment = soup_message_headers_get_content_disposition(headers, &disposition, nullptr) &&
                    disposition && g_ascii_strcasecmp(disposition, "attachment") == 0;
  g_free(disposition);
  return attachment;
}

gboolean on_decide_policy(WebKitWebView*, WebKitPolicyDecision* decision, WebKitPolicyDecisionType type, gpointer) {
  switch (type) {
    case WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION: {
      auto* action = webkit_navigation_policy_decision_get_navigation_action(WEBKIT_NAVIGATION_POLICY_DECISION(decision));
      refused("a new window", webkit_uri_request_get_uri(webkit_navigation_action_get_request(action)));
      webkit_policy_decision_ignore(decision);
      return TRUE;
    }
    case WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION: {
      // This decision does not say which frame navigates; navigations with a response are decided
      // when it comes, where WebKit tells the top-level document from a frame.
      auto* action = webkit_navigation_policy_decision_get_navigation_action(WEBKIT_NAVIGATION_POLICY_DECISION(decision));
      const char* uri = webkit_uri_request_get_uri(webkit_navigation_action_get_request(action));
      if (outside_page_origin(uri) && without_response(uri)) {
        refused("a navigation", uri);
        webkit_policy_decision_ignore(decision);
      } else {
        webkit_policy_decision_use(decision);
      }
      return TRUE;
    }
    case WEBKIT_POLICY_DECISION_TYPE_RESPONSE: {
      auto* response_decision = WEBKIT_RESPONSE_POLICY_DECISION(decision);
      const char* uri = webkit_uri_request_get_uri(webkit_response_policy_decision_get_request(response_decision));
      if (webkit_response_policy_decision_is_main_frame_main_resource(response_decision) && outside_page_origin(uri)) {
        refused("a navigation of the top-level document", uri);
        webkit_policy_decision_ignore(decision);
      } else if (!webkit_response_policy_decision_is_mime_type_supported(response_decision) ||
                 is_attachment(webkit_response_policy_decision_get_response(response_decision))) {
        // WebKit would turn this response into a download.
        refused("a download", uri);
        webkit_policy_decision_ignore(decision);
      } else {
        webkit_policy_decision_use(decision);
      }
      return TRUE;
    }
  }
  webkit_policy_decision_ignore(decision);
  return TRUE;
}

// Downloads that come without a response decision, such as a link with a download attribute.
void on_download_started(WebKitNetworkSession*, WebKitDownload* download, gpointer) {
  WebKitURIRequest* request = webkit_download_get_request(download);
  refused("a download", request ? webkit_uri_request_get_uri(request) : nullptr);
  webkit_download_cancel(download);
}

// Should a cancelled download still ask where to go, it gets nowhere.
gboolean on_decide_destination(WebKitDownload* download, char*, gpointer) {
  webkit_download_cancel(download);
  return TRUE;
}

void on_download_created(WebKitNetworkSession* session, WebKitDownload* download, gpointer data) {
  g_signal_connect(download, "decide-destination", G_CALLBACK(on_decide_destination), nullptr);
  on_download_started(session, download, data);
}

}  // namespace

void guard_page_policy(WebKitWebView* view) {
  g_signal_connect(view, "decide-policy", G_CALLBACK(on_decide_policy), nullptr);
  // The session may be shared by other views; the handler goes with this view.
  g_signal_connect_object(webkit_web_view_get_network_session(view), "download-started",
                          G_CALLBACK(on_download_created), view, G_CONNECT_DEFAULT);
}

}  // namespace vd::shell::gtk
