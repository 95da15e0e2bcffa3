/*
 * Builds the settings a web view starts from and translates WebKit's policy decisions to and from
 * the display's own terms. For a decision, question_of gathers the facts into a PolicyQuestion,
 * and carry_out applies the Verdict given for it. The download test feeds the question, so the
 * verdict can take it into account.
 */
#include "gtk/view_settings.hpp"

#include <cstring>
#include <iostream>

namespace vd::shell::gtk {

namespace {

bool is_attachment(WebKitURIResponse* response) {
  SoupMessageHeaders* headers = webkit_uri_response_get_http_headers(response);
  // Without HTTP headers there is no disposition to read, so the response is no attachment.
  if (!headers) return false;
  char* disposition = nullptr;
  // The disposition's type is compared without regard to case, so "Attachment" counts too, while
  // "inline" does not. It stays null when the header is absent, and g_free accepts that.
  bool attachment = soup_message_headers_get_content_disposition(headers, &disposition, nullptr) && disposition &&
                    g_ascii_strcasecmp(disposition, "attachment") == 0;
  g_free(disposition);
  return attachment;
}

}  // namespace

// The caller owns the returned settings and must release them.
WebKitSettings* view_settings(bool javascript, bool accelerated) {
  WebKitSettings* settings = webkit_settings_new();
  // The page bridge forwards the display page's console lines to standard output; a foreign page's
  // are not ours to print.
  webkit_settings_set_enable_write_console_messages_to_stdout(settings, FALSE);
  webkit_settings_set_enable_javascript(settings, javascript);
  webkit_settings_set_enable_developer_extras(settings, FALSE);
  // Display boxes rarely have a GPU; software GL would cost about 70 MiB for nothing.
  webkit_settings_set_hardware_acceleration_policy(
      settings, accelerated ? WEBKIT_HARDWARE_ACCELERATION_POLICY_ALWAYS : WEBKIT_HARDWARE_ACCELERATION_POLICY_NEVER);
  return settings;
}

void set_feature(WebKitSettings* settings, const char* identifier, bool enabled) {
  WebKitFeatureList* all = webkit_settings_get_all_features();
  for (gsize i = 0; i < webkit_feature_list_get_length(all); ++i) {
    WebKitFeature* feature = webkit_feature_list_get(all, i);
    if (std::strcmp(webkit_feature_get_identifier(feature), identifier) == 0) {
      webkit_settings_set_feature_enabled(settings, feature, enabled);
    }
  }
  // The features belong to the list, so it is released only after the last one has been used.
  webkit_feature_list_unref(all);
}

// Either reason is enough: a type WebKit cannot show, or a server that asks for the content to be
// saved.
bool would_download(WebKitResponsePolicyDecision* decision) {
  return !webkit_response_policy_decision_is_mime_type_supported(decision) ||
         is_attachment(webkit_response_policy_decision_get_response(decision));
}

PolicyQuestion question_of(WebKitPolicyDecision* decision, WebKitPolicyDecisionType type) {
  auto uri_of = [](WebKitURIRequest* request) {
    const char* uri = request ? webkit_uri_request_get_uri(request) : nullptr;
    // A missing request or address becomes an empty string, as std::string must not be built from
    // null.
    return std::string(uri ? uri : "");
  };
  PolicyQuestion question;
  switch (type) {
    case WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION:
    // Both kinds arrive as a navigation decision and differ only in the kind reported.
    case WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION: {
      auto* action =
          webkit_navigation_policy_decision_get_navigation_action(WEBKIT_NAVIGATION_POLICY_DECISION(decision));
      question.kind = type == WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION ? PolicyQuestion::Kind::NewWindow
                                                                            : PolicyQuestion::Kind::Navigation;
      question.uri = uri_of(webkit_navigation_action_get_request(action));
      break;
    }
    case WEBKIT_POLICY_DECISION_TYPE_RESPONSE: {
      auto* response = WEBKIT_RESPONSE_POLICY_DECISION(decision);
      question.kind = PolicyQuestion::Kind::Response;
      question.uri = uri_of(webkit_response_policy_decision_get_request(response));
      question.download = would_download(response);
      question.top_document = webkit_response_policy_decision_is_main_frame_main_resource(response);
      question.status =
          static_cast<int>(webkit_uri_response_get_status_code(webkit_response_policy_decision_get_response(response)));
      break;
    }
  }
  // A decision type outside these cases leaves the question with its defaults.
  return question;
}

// Answers the decision on both paths, with use or ignore; an allowed one prints nothing.
void carry_out(WebKitPolicyDecision* decision, const Verdict& verdict) {
  if (verdict.allowed) {
    webkit_policy_decision_use(decision);
    return;
  }
  std::cerr << verdict.line << std::endl;
  webkit_policy_decision_ignore(decision);
}

}  // namespace vd::shell::gtk
