#pragma once

#include <map>
#include <set>
#include <string>

#include <webkit/webkit.h>

namespace vd::shell::gtk {

// Says on standard error why a framed page is not shown: its headers refuse the framing, it
// answered with an error status, or it could not be loaded at all. A reason is told once, until the
// page is shown again or the reason changes, so that a reload every few seconds does not fill the log.
class FrameReport {
 public:
  explicit FrameReport(WebKitWebView* view);
  ~FrameReport();
  FrameReport(const FrameReport&) = delete;
  FrameReport& operator=(const FrameReport&) = delete;

 private:
  static gboolean on_decide_policy(WebKitWebView* view, WebKitPolicyDecision* decision,
                                   WebKitPolicyDecisionType type, gpointer self);
  static void on_resource(WebKitWebView* view, WebKitWebResource* resource, WebKitURIRequest* request,
                          gpointer self);
  static void on_finished(WebKitWebResource* resource, gpointer self);
  static void on_failed(WebKitWebResource* resource, GError* error, gpointer self);
  enum class Seen { Nothing, Told, Fine };
  Seen check_response(WebKitWebResource* resource);
  void tell(const std::string& uri, const std::string& reason);

  WebKitWebView* view_;
  std::set<std::string> frame_uris_;  // the documents frames were sent to
  std::map<std::string, std::string> told_;
};

}  // namespace vd::shell::gtk
