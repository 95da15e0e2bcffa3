#include "gtk/web_context.hpp"

#include <cstdlib>
#include <iostream>
#include <string_view>
#include <vector>

#include "content/asset_set.hpp"
#include "display/languages.hpp"
#include "display/view_policy.hpp"
#include "display/web_memory.hpp"

namespace vd::shell::gtk {

namespace {

// A page that grows without bound gets its web process ended, and so restarted, before the box runs
// out of memory.
WebKitWebContext* new_context(WebKitCacheModel model, bool content, const Switches& switches) {
  WebKitMemoryPressureSettings* memory = webkit_memory_pressure_settings_new();
  const std::uint64_t limit = web_memory_limit_mib(physical_memory_mib());
  webkit_memory_pressure_settings_set_memory_limit(memory, static_cast<guint>(limit));
  webkit_memory_pressure_settings_set_kill_threshold(memory, 1.0);
  if (content && !switches.webkit_relief) {
    const auto thresholds = switches.relief_mib
                                ? content_pressure_thresholds(limit, switches.relief_mib, switches.strict_relief_mib)
                                : content_pressure_thresholds(limit, switches.budget.mib);
    // In this order: each must stay below the strict one WebKit holds at the time.
    webkit_memory_pressure_settings_set_conservative_threshold(memory, thresholds.conservative);
    webkit_memory_pressure_settings_set_strict_threshold(memory, thresholds.strict);
  }
  // WebKit measures every 30 s by default, time for a runaway page to outgrow the ceiling by gigabytes.
  // Each measure reads the process's whole memory map, a third of an idle process's CPU at 5 s; the
  // display page is our own and grows by no such leaps, so it keeps the default.
  if (content) webkit_memory_pressure_settings_set_poll_interval(memory, 5.0);
  auto* context =
      WEBKIT_WEB_CONTEXT(g_object_new(WEBKIT_TYPE_WEB_CONTEXT, "memory-pressure-settings", memory, nullptr));
  webkit_memory_pressure_settings_free(memory);
  webkit_web_context_set_cache_model(context, model);
  // Left to itself, WebKit tells pages the locale's name, "C" in a C locale, on which some throw.
  const std::vector<std::string> languages = user_page_languages();
  std::vector<const gchar*> list;
  for (const auto& language : languages) list.push_back(language.c_str());
  list.push_back(nullptr);
  webkit_web_context_set_preferred_languages(context, list.data());
  return context;
}

// Should a cancelled download still ask where to go, it gets nowhere.
gboolean on_decide_destination(WebKitDownload* download, char*, gpointer) {
  webkit_download_cancel(download);
  return TRUE;
}

// Downloads that come without a response decision, such as a link with a download attribute.
void on_download_started(WebKitNetworkSession*, WebKitDownload* started, gpointer) {
  g_signal_connect(started, "decide-destination", G_CALLBACK(on_decide_destination), nullptr);
  WebKitURIRequest* request = webkit_download_get_request(started);
  std::cerr << download(request ? webkit_uri_request_get_uri(request) : "").line << std::endl;
  webkit_download_cancel(started);
}

WebKitNetworkSession* new_session(const std::string& identifier) {
  const std::string data = web_data_directory(identifier, "data");
  const std::string cache = web_data_directory(identifier, "cache");
  WebKitNetworkSession* session = webkit_network_session_new(data.c_str(), cache.c_str());
  // Logins last: a cookie with a lifetime is there again after a restart.
  gchar* cookies = g_build_filename(data.c_str(), "cookies.sqlite", nullptr);
  webkit_cookie_manager_set_persistent_storage(webkit_network_session_get_cookie_manager(session), cookies,
                                               WEBKIT_COOKIE_PERSISTENT_STORAGE_SQLITE);
  g_free(cookies);
  g_signal_connect(session, "download-started", G_CALLBACK(on_download_started), nullptr);
  return session;
}

// Where the extension the content's web processes load lies: beside the executable in the build, under
// the library folder when installed.
std::string extensions_directory() {
  gchar* exe = g_file_read_link("/proc/self/exe", nullptr);
  if (!exe) return {};
  gchar* dir = g_path_get_dirname(exe);
  g_free(exe);
  std::string found;
  for (const char* relative : {"web-process-extensions", VD_INSTALLED_EXTENSIONS}) {
    gchar* candidate = g_build_filename(dir, relative, nullptr);
    gchar* library = g_build_filename(candidate, "size_extension.so", nullptr);
    if (found.empty() && g_file_test(library, G_FILE_TEST_IS_REGULAR)) {
      gchar* canonical = g_canonicalize_filename(candidate, nullptr);
      found = canonical;
      g_free(canonical);
    }
    g_free(library);
    g_free(candidate);
  }
  g_free(dir);
  return found;
}

}  // namespace

std::string web_data_directory(const std::string& identifier, const std::string& kind) {
  const char* base = kind == "cache" ? g_get_user_cache_dir() : g_get_user_data_dir();
  gchar* path = g_build_filename(base, identifier.c_str(), "web", nullptr);
  std::string out = path;
  g_free(path);
  return out;
}

WebContexts::WebContexts(Host& host, const std::string& identifier)
    : session_(new_session(identifier)),
      // The display page comes from the executable; it needs no cache to speak of.
      page_(new_context(WEBKIT_CACHE_MODEL_DOCUMENT_VIEWER, false, host.switches())),
      // A browser's model: a reload revalidates what the disk cache holds (see the README).
      content_(new_context(WEBKIT_CACHE_MODEL_WEB_BROWSER, true, host.switches())),
      content_fps_(host.switches().content_fps) {
  const std::string scheme(content::kScheme);
  // The host outlives the loop and so every request; the shell, not a window, answers the scheme.
  webkit_web_context_register_uri_scheme(page_, scheme.c_str(), on_scheme_request, &host, nullptr);
  WebKitSecurityManager* security = webkit_web_context_get_security_manager(page_);
  webkit_security_manager_register_uri_scheme_as_secure(security, scheme.c_str());
  webkit_security_manager_register_uri_scheme_as_cors_enabled(security, scheme.c_str());
  // The content view's size is asked of its web process; without the extension it stays unknown, and
  // only the time rules renew the view.
  const std::string extensions = extensions_directory();
  if (!extensions.empty())
    webkit_web_context_set_web_process_extensions_directory(content_, extensions.c_str());
  else
    std::cerr << "vellmark: the web process extension was not found; the content view's size is not known" << std::endl;
}

WebContexts::~WebContexts() {
  g_object_unref(content_);
  g_object_unref(page_);
  g_signal_handlers_disconnect_by_func(session_, reinterpret_cast<gpointer>(on_download_started), nullptr);
  g_object_unref(session_);
}

void WebContexts::on_scheme_request(WebKitURISchemeRequest* request, gpointer host) {
  auto answer = static_cast<Host*>(host)->answer_content(webkit_uri_scheme_request_get_uri(request));
  auto* body = new std::vector<unsigned char>(std::move(answer.body));
  GBytes* bytes = g_bytes_new_with_free_func(
      body->data(), body->size(), [](gpointer p) { delete static_cast<std::vector<unsigned char>*>(p); }, body);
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
