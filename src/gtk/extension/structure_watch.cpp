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
// A live page redraws some of its figures all along by putting new elements in place of old ones
// (Netdata: 24 of its 2,163 every second), so the count is what tells a page still being built: it has
// changed when it moved more than a fiftieth (at least 3 elements) from where it last did.
constexpr const char* kWatch = R"js((() => {
  let changed = performance.now();
  let counted = 0;
  const all = document.getElementsByTagName('*');
  const hasElement = (nodes) => {
    for (const node of nodes) if (node.nodeType === 1) return true;
    return false;
  };
  new MutationObserver((records) => {
    if (!records.some((r) => hasElement(r.addedNodes) || hasElement(r.removedNodes))) return;
    const count = all.length;
    if (Math.abs(count - counted) <= Math.max(2, counted / 50)) return;
    counted = count;
    changed = performance.now();
  }).observe(document, { childList: true, subtree: true });
  globalThis.vellmarkStructure = () => [all.length, performance.now() - changed];
})();)js";

// Kept on the page at each new document of its main frame: the function that answers for that document.
constexpr const char* kAskKey = "vellmark-structure";

void on_window_cleared(WebKitScriptWorld*, WebKitWebPage* page, WebKitFrame* frame, gpointer) {
  if (!webkit_frame_is_main_frame(frame)) return;
  JSCContext* context = webkit_frame_get_js_context_for_script_world(frame, extension_world());
  JSCValue* done = jsc_context_evaluate(context, kWatch, -1);
  g_object_unref(done);
  JSCValue* ask = jsc_context_get_value(context, kAsk);
  g_object_set_data_full(G_OBJECT(page), kAskKey, ask, g_object_unref);
  jsc_context_clear_exception(context);
  g_object_unref(context);
}

GVariant* structure_of(WebKitWebPage* page) {
  auto* ask = static_cast<JSCValue*>(g_object_get_data(G_OBJECT(page), kAskKey));
  if (!ask || !jsc_value_is_function(ask)) return nullptr;
  GVariant* out = nullptr;
  JSCValue* found = jsc_value_function_call(ask, G_TYPE_NONE);
  if (jsc_value_is_array(found)) {
    JSCValue* elements = jsc_value_object_get_property_at_index(found, 0);
    JSCValue* since = jsc_value_object_get_property_at_index(found, 1);
    const double count = jsc_value_to_double(elements);
    const double ms = jsc_value_to_double(since);
    if (std::isfinite(count) && std::isfinite(ms) && count >= 0 && ms >= 0)
      out = g_variant_new("(tt)", static_cast<guint64>(count), static_cast<guint64>(ms));
    g_object_unref(elements);
    g_object_unref(since);
  }
  g_object_unref(found);
  jsc_context_clear_exception(jsc_value_get_context(ask));
  return out;
}

gboolean on_message(WebKitWebPage* page, WebKitUserMessage* message, gpointer) {
  if (g_strcmp0(webkit_user_message_get_name(message), kStructureMessage) != 0) return FALSE;
  webkit_user_message_send_reply(message, webkit_user_message_new(kStructureMessage, structure_of(page)));
  return TRUE;
}

}  // namespace

void watch_structure(WebKitWebPage* page) {
  static const gulong cleared =
      g_signal_connect(extension_world(), "window-object-cleared", G_CALLBACK(on_window_cleared), nullptr);
  (void)cleared;
  g_signal_connect(page, "user-message-received", G_CALLBACK(on_message), nullptr);
}

}  // namespace vd::extension
