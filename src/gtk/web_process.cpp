/*
 * Probes a web process with an asynchronous script, and puts WebKit's reason for the end of one
 * into words.
 */
#include "gtk/web_process.hpp"

#include <memory>

namespace vd::shell::gtk {

void ping(WebKitWebView* view, GCancellable* cancellable, std::function<void()> answered) {
  webkit_web_view_evaluate_javascript(
      view, "0", -1, nullptr, nullptr, cancellable,
      [](GObject* source, GAsyncResult* result, gpointer data) {
        // Takes back the copy allocated for this call, so that it is freed on every path,
        // cancellation included.
        std::unique_ptr<std::function<void()>> answered(static_cast<std::function<void()>*>(data));
        GError* error = nullptr;
        JSCValue* value = webkit_web_view_evaluate_javascript_finish(WEBKIT_WEB_VIEW(source), result, &error);
        if (value) g_object_unref(value);
        // Read before the error is cleared. A null error matches nothing, so a script that
        // succeeded counts as not cancelled.
        const bool cancelled = g_error_matches(error, G_IO_ERROR, G_IO_ERROR_CANCELLED);
        g_clear_error(&error);
        if (!cancelled) (*answered)();
      },
      new std::function<void()>(std::move(answered)));
}

std::string why_ended(WebKitWebProcessTerminationReason reason) {
  switch (reason) {
    case WEBKIT_WEB_PROCESS_CRASHED:
      return "crashed or was killed";
    case WEBKIT_WEB_PROCESS_EXCEEDED_MEMORY_LIMIT:
      return "exceeded its memory limit";
    case WEBKIT_WEB_PROCESS_TERMINATED_BY_API:
      break;
  }
  return {};
}

}  // namespace vd::shell::gtk
