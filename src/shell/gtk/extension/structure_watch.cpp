/*
 * Tells the host how many elements a page's document holds and how many milliseconds ago one was
 * last added or removed. A script put into each new main-frame document keeps the time of the last
 * change and leaves a function in the extension's own script world. A user message from the host
 * makes the web process call that function and send the pair back as the reply. watch_structure
 * has to be called for a page before its questions can be answered.
 */
#include "structure_watch.hpp"

#include <cmath>

#include "world.hpp"

namespace vd::extension {

namespace {

constexpr const char* kStructureMessage = "vellmark-structure";
// What the host's question calls, a property of our world's window only.
constexpr const char* kAsk = "vellmarkStructure";

// Run in our world at each new document of the main frame, before any of the page's scripts. The
// observer sees the page's document, as every world does; the page cannot reach our observer or our
// function.
constexpr const char* kWatch = R"js((() => {
  let changed = performance.now();
  const hasElement = (nodes) => {
    for (const node of nodes) if (node.nodeType === 1) return true;
    return false;
  };
  new MutationObserver((records) => {
    for (const r of records) {
      if (hasElement(r.addedNodes) || hasElement(r.removedNodes)) {
        changed = performance.now();
        return;
      }
    }
  }).observe(document, { childList: true, subtree: true });
  const all = document.getElementsByTagName('*');
  globalThis.vellmarkStructure = () => [all.length, performance.now() - changed];
})();)js";

WebKitScriptWorld* world() { return extension_world(); }

void on_window_cleared(WebKitScriptWorld*, WebKitWebPage*, WebKitFrame* frame, gpointer) {
  if (!webkit_frame_is_main_frame(frame)) return;
  JSCContext* context = webkit_frame_get_js_context_for_script_world(frame, world());
  JSCValue* done = jsc_context_evaluate(context, kWatch, -1);
  g_object_unref(done);
  jsc_context_clear_exception(context);
  g_object_unref(context);
}

// Returns a floating "(tt)" variant, or null when there is no main frame, the script has not run
// in this document, or its answer is unusable; the reply then carries no parameters.
GVariant* structure_of(WebKitWebPage* page) {
  WebKitFrame* frame = webkit_web_page_get_main_frame(page);
  if (!frame) return nullptr;
  JSCContext* context = webkit_frame_get_js_context_for_script_world(frame, world());
  GVariant* out = nullptr;
  JSCValue* ask = jsc_context_get_value(context, kAsk);
  if (jsc_value_is_function(ask)) {
    JSCValue* found = jsc_value_function_call(ask, G_TYPE_NONE);
    if (jsc_value_is_array(found)) {
      JSCValue* elements = jsc_value_object_get_property_at_index(found, 0);
      JSCValue* since = jsc_value_object_get_property_at_index(found, 1);
      const double count = jsc_value_to_double(elements);
      const double ms = jsc_value_to_double(since);
      // Converting NaN, an infinity or a negative double to guint64 is undefined, so these are
      // turned away first. The cast drops fractions: 120 elements and 1534.7 ms become (120,
      // 1534).
      if (std::isfinite(count) && std::isfinite(ms) && count >= 0 && ms >= 0)
        out = g_variant_new("(tt)", static_cast<guint64>(count), static_cast<guint64>(ms));
      g_object_unref(elements);
      g_object_unref(since);
    }
    g_object_unref(found);
  }
  g_object_unref(ask);
  jsc_context_clear_exception(context);
  g_object_unref(context);
  return out;
}

gboolean on_message(WebKitWebPage* page, WebKitUserMessage* message, gpointer) {
  if (g_strcmp0(webkit_user_message_get_name(message), kStructureMessage) != 0) return FALSE;
  webkit_user_message_send_reply(message, webkit_user_message_new(kStructureMessage, structure_of(page)));
  return TRUE;
}

}  // namespace

void watch_structure(WebKitWebPage* page) {
  // The script world is shared by all pages of the process, so its signal is connected once, at
  // the first call; connecting per page would run the script several times in each document.
  static const gulong cleared =
      g_signal_connect(world(), "window-object-cleared", G_CALLBACK(on_window_cleared), nullptr);
  (void)cleared;
  g_signal_connect(page, "user-message-received", G_CALLBACK(on_message), nullptr);
}

}  // namespace vd::extension
