#pragma once

#include <webkit/webkit.h>

#include <optional>
#include <string>

#include "display/backend.hpp"

namespace vd::shell::gtk {

// The backend's web contexts and their one network session. The display page has a context of its own,
// which alone answers the content scheme; the configured pages have another, so that they never run in
// the display page's web process. Both views use the one session, so cookies and site data are the
// sites' own in either, and kept in the data and cache folders of the identifier.
class WebContexts {
 public:
  WebContexts(Host& host, const std::string& identifier);
  ~WebContexts();
  WebContexts(const WebContexts&) = delete;
  WebContexts& operator=(const WebContexts&) = delete;

  WebKitWebContext* page() const { return page_; }
  WebKitWebContext* content() const { return content_; }
  WebKitNetworkSession* session() const { return session_; }
  // The rate the content's animations are held to, when the operator set one.
  std::optional<int> content_fps() const { return content_fps_; }

 private:
  static void on_scheme_request(WebKitURISchemeRequest* request, gpointer host);

  WebKitNetworkSession* session_ = nullptr;
  WebKitWebContext* page_ = nullptr;
  WebKitWebContext* content_ = nullptr;
  std::optional<int> content_fps_;
};

// Where the session keeps its data ("data") and its cache ("cache") under the identifier's folders.
std::string web_data_directory(const std::string& identifier, const std::string& kind);

}  // namespace vd::shell::gtk
