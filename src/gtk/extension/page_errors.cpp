#include "page_errors.hpp"

#include "world.hpp"

namespace vd::extension {

namespace {

constexpr const char* kErrorMessage = "vellmark-page-error";
constexpr const char* kUntoldMessage = "vellmark-page-errors-untold";
constexpr const char* kTallyKey = "vellmark-page-errors";
// What the listeners call, a property of our world's window only.
constexpr const char* kReport = "vellmarkPageError";
// A page that throws in a loop would send a message per error: past the first ones of a document only
// their number goes, at most once a second.
constexpr unsigned kToldMost = 20;
constexpr guint kUntoldEvery = 1;  // seconds

// Run in our world at each new document of the main frame, before any of the page's scripts: the
// listeners are the window's first. They read the page's values without calling its getters or its
// toString, so that what they send does not depend on what the page defines.
constexpr const char* kListen = R"js((() => {
  const report = globalThis.vellmarkPageError;
  const most = 200;
  const cut = (text) => (text.length > most ? text.slice(0, most - 1) + '\u2026' : text);
  const at = (file, line) => (file ? ` (${file}${line ? ':' + line : ''})` : '');
  // An own data property of a primitive value, found on the object or its first prototypes.
  const field = (value, key) => {
    for (let o = value, depth = 0; o !== null && depth < 4; o = Object.getPrototypeOf(o), depth++) {
      const d = Object.getOwnPropertyDescriptor(o, key);
      if (d) return 'value' in d && (typeof d.value === 'string' || typeof d.value === 'number') ? d.value : undefined;
    }
    return undefined;
  };
  const describe = (value) => {
    if (value === null || (typeof value !== 'object' && typeof value !== 'function')) return String(value);
    try {
      const message = field(value, 'message');
      if (message === undefined) return 'an object';
      const name = field(value, 'name');
      return (name ? name + ': ' : '') + message + at(field(value, 'sourceURL'), field(value, 'line'));
    } catch {
      return 'an object';
    }
  };
  addEventListener('error', (event) => {
    // Only the document's own script errors come to the window as an ErrorEvent; a failed load of an
    // element is that element's event.
    if (!(event instanceof ErrorEvent)) return;
    report(cut(String(event.message || 'Script error.') + at(event.filename, event.lineno)));
  });
  addEventListener('unhandledrejection', (event) => {
    report(cut('unhandled rejection: ' + describe(event.reason)));
  });
})();)js";

// What one page has told of its current document.
struct Tally {
  WebKitWebPage* page = nullptr;  // not owned: the tally is the page's own data
  unsigned told = 0;
  unsigned untold = 0;
  guint flush = 0;
};

Tally* tally_of(WebKitWebPage* page) { return static_cast<Tally*>(g_object_get_data(G_OBJECT(page), kTallyKey)); }

void send(WebKitWebPage* page, const char* name, GVariant* parameters) {
  webkit_web_page_send_message_to_view(page, webkit_user_message_new(name, parameters), nullptr, nullptr, nullptr);
}

gboolean flush_untold(gpointer data) {
  auto* tally = static_cast<Tally*>(data);
  tally->flush = 0;
  send(tally->page, kUntoldMessage, g_variant_new_uint32(tally->untold));
  tally->untold = 0;
  return G_SOURCE_REMOVE;
}

// A new document: what was not yet told of the last one is dropped, since the view counts anew from
// its load on.
void restart(Tally* tally) {
  if (tally->flush) g_source_remove(tally->flush);
  tally->flush = 0;
  tally->told = 0;
  tally->untold = 0;
}

void free_tally(gpointer data) {
  restart(static_cast<Tally*>(data));
  delete static_cast<Tally*>(data);
}

void on_report(const char* text, gpointer data) {
  auto* page = static_cast<WebKitWebPage*>(g_weak_ref_get(static_cast<GWeakRef*>(data)));
  if (!page) return;
  if (Tally* tally = tally_of(page)) {
    if (tally->told < kToldMost) {
      ++tally->told;
      send(page, kErrorMessage, g_variant_new_take_string(g_utf8_make_valid(text ? text : "", -1)));
    } else {
      ++tally->untold;
      if (!tally->flush) tally->flush = g_timeout_add_seconds(kUntoldEvery, flush_untold, tally);
    }
  }
  g_object_unref(page);
}

void drop_ref(gpointer data) {
  g_weak_ref_clear(static_cast<GWeakRef*>(data));
  g_free(data);
}

// Once per window object of our world, which is cleared at each new document.
void install(WebKitWebPage* page, WebKitFrame* frame) {
  Tally* tally = tally_of(page);
  if (!tally) return;
  JSCContext* context = webkit_frame_get_js_context_for_script_world(frame, extension_world());
  JSCValue* there = jsc_context_get_value(context, kReport);
  const bool installed = jsc_value_is_function(there);
  g_object_unref(there);
  if (!installed) {
    restart(tally);
    auto* ref = g_new0(GWeakRef, 1);
    g_weak_ref_init(ref, page);
    JSCValue* report =
        jsc_value_new_function(context, kReport, G_CALLBACK(on_report), ref, drop_ref, G_TYPE_NONE, 1, G_TYPE_STRING);
    jsc_context_set_value(context, kReport, report);
    g_object_unref(report);
    JSCValue* done = jsc_context_evaluate(context, kListen, -1);
    g_object_unref(done);
    jsc_context_clear_exception(context);
  }
  g_object_unref(context);
}

void on_window_cleared(WebKitScriptWorld*, WebKitWebPage* page, WebKitFrame* frame, gpointer) {
  // The top-level document only: a frame's errors are its own, whatever it is.
  if (webkit_frame_is_main_frame(frame)) install(page, frame);
}

}  // namespace

void watch_page_errors(WebKitWebPage* page) {
  static const gulong cleared =
      g_signal_connect(extension_world(), "window-object-cleared", G_CALLBACK(on_window_cleared), nullptr);
  (void)cleared;
  auto* tally = new Tally;
  tally->page = page;
  g_object_set_data_full(G_OBJECT(page), kTallyKey, tally, free_tally);
}

}  // namespace vd::extension
