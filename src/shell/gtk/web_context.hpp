#pragma once

#include <webkit/webkit.h>

#include "shell/backend.hpp"

namespace vd::shell::gtk {

// The backend's one web context. The content scheme is registered on it once, and the host answers it.
class WebContext {
 public:
  explicit WebContext(Host& host);
  ~WebContext();
  WebContext(const WebContext&) = delete;
  WebContext& operator=(const WebContext&) = delete;

  WebKitWebContext* get() const { return context_; }

 private:
  static void on_scheme_request(WebKitURISchemeRequest* request, gpointer host);

  WebKitWebContext* context_ = nullptr;
};

}  // namespace vd::shell::gtk
