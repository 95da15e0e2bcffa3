#include "shell/gtk/web_context.hpp"

#include <string>
#include <vector>

#include "content/asset_set.hpp"
#include "shell/web_memory.hpp"

namespace vd::shell::gtk {

namespace {

// A framed page that grows without bound gets its web process ended, and so restarted, before the box
// runs out of memory.
WebKitWebContext* new_context() {
  WebKitMemoryPressureSettings* memory = webkit_memory_pressure_settings_new();
  webkit_memory_pressure_settings_set_memory_limit(memory,
                                                   static_cast<guint>(web_memory_limit_mib(physical_memory_mib())));
  webkit_memory_pressure_settings_set_kill_threshold(memory, 1.0);
  // WebKit measures every 30 s by default, time for a runaway page to outgrow the ceiling by gigabytes.
  webkit_memory_pressure_settings_set_poll_interval(memory, 5.0);
  auto* context = WEBKIT_WEB_CONTEXT(g_object_new(WEBKIT_TYPE_WEB_CONTEXT, "memory-pressure-settings", memory, nullptr));
  webkit_memory_pressure_settings_free(memory);
  // Every reload must ask the server: without a disk cache no document is taken from one unasked.
  webkit_web_context_set_cache_model(context, WEBKIT_CACHE_MODEL_DOCUMENT_VIEWER);
  return context;
}

}  // namespace

WebContext::WebContext(Host& host) : context_(new_context()) {
  const std::string scheme(content::kScheme);
  // The host outlives the loop and so every request; the shell, not a window, answers the scheme.
  webkit_web_context_register_uri_scheme(context_, scheme.c_str(), on_scheme_request, &host, nullptr);
  WebKitSecurityManager* security = webkit_web_context_get_security_manager(context_);
  webkit_security_manager_register_uri_scheme_as_secure(security, scheme.c_str());
  webkit_security_manager_register_uri_scheme_as_cors_enabled(security, scheme.c_str());
}

WebContext::~WebContext() { g_object_unref(context_); }

void WebContext::on_scheme_request(WebKitURISchemeRequest* request, gpointer host) {
  auto answer = static_cast<Host*>(host)->answer_content(webkit_uri_scheme_request_get_uri(request));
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

}  // namespace vd::shell::gtk
