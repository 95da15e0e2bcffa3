#include "shell/gtk/web_process_watch.hpp"

#include <chrono>

namespace vd::shell::gtk {

namespace {

using Clock = std::chrono::steady_clock;

// A script that runs in a web process busy with a page's endless loop never answers. WebKit
// notices an unresponsive process only around input, and a display box gets none.
constexpr guint kBeatSeconds = 2;
constexpr std::chrono::seconds kHung{8};

}  // namespace

// The heartbeat in flight; shared with its callback, which may come after the watch is gone.
struct WebProcessWatch::Beat {
  bool alive = true;
  bool waiting = false;
  Clock::time_point sent{};
};

WebProcessWatch::WebProcessWatch(WebKitWebView* view, std::function<void(const std::string&)> ended)
    : view_(view), ended_(std::move(ended)), beat_(std::make_shared<Beat>()) {
  g_signal_connect(view_, "web-process-terminated", G_CALLBACK(on_terminated), this);
  g_signal_connect(view_, "notify::is-web-process-responsive", G_CALLBACK(on_responsive), this);
  timer_ = g_timeout_add_seconds(kBeatSeconds, on_tick, this);
}

WebProcessWatch::~WebProcessWatch() {
  beat_->alive = false;
  if (timer_) g_source_remove(timer_);
  g_signal_handlers_disconnect_by_data(view_, this);
}

void WebProcessWatch::end(const std::string& why) {
  if (!ending_.empty()) return;
  ending_ = why;
  webkit_web_view_terminate_web_process(view_);
}

void WebProcessWatch::on_terminated(WebKitWebView*, WebKitWebProcessTerminationReason reason, gpointer data) {
  auto* self = static_cast<WebProcessWatch*>(data);
  std::string why;
  switch (reason) {
    case WEBKIT_WEB_PROCESS_CRASHED:
      why = "crashed or was killed";
      break;
    case WEBKIT_WEB_PROCESS_EXCEEDED_MEMORY_LIMIT:
      why = "exceeded its memory limit";
      break;
    case WEBKIT_WEB_PROCESS_TERMINATED_BY_API:
      why = self->ending_.empty() ? "was ended" : self->ending_;
      break;
  }
  self->ending_.clear();
  // The next process starts with no heartbeat in flight.
  self->beat_->alive = false;
  self->beat_ = std::make_shared<Beat>();
  self->ended_(why);
}

void WebProcessWatch::on_responsive(GObject*, GParamSpec*, gpointer data) {
  auto* self = static_cast<WebProcessWatch*>(data);
  if (!webkit_web_view_get_is_web_process_responsive(self->view_)) self->end("stopped responding");
}

gboolean WebProcessWatch::on_tick(gpointer data) {
  auto* self = static_cast<WebProcessWatch*>(data);
  Beat& beat = *self->beat_;
  if (beat.waiting) {
    auto silent = Clock::now() - beat.sent;
    if (silent >= kHung) {
      auto seconds = std::chrono::duration_cast<std::chrono::seconds>(silent).count();
      self->end("stopped responding for " + std::to_string(seconds) + " s");
    }
    return G_SOURCE_CONTINUE;
  }
  if (!self->ending_.empty()) return G_SOURCE_CONTINUE;
  beat.waiting = true;
  beat.sent = Clock::now();
  auto* held = new std::shared_ptr<Beat>(self->beat_);
  webkit_web_view_evaluate_javascript(
      self->view_, "0", -1, nullptr, nullptr, nullptr,
      [](GObject* view, GAsyncResult* result, gpointer data) {
        std::unique_ptr<std::shared_ptr<Beat>> held(static_cast<std::shared_ptr<Beat>*>(data));
        GError* error = nullptr;
        JSCValue* value = webkit_web_view_evaluate_javascript_finish(WEBKIT_WEB_VIEW(view), result, &error);
        if (value) g_object_unref(value);
        // An error is an answer too: a page without a document answers at once.
        if (error) g_error_free(error);
        (*held)->waiting = false;
      },
      held);
  return G_SOURCE_CONTINUE;
}

}  // namespace vd::shell::gtk
