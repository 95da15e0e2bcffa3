#include "gtk/frame_rate.hpp"

#include <string>

namespace vd::shell::gtk {

namespace {

// In the page's world, since that is where its animations ask for frames. Each frame given is due one
// interval after the last one due, so that a rate that does not divide WebKit's 60 comes out on average
// (40: gaps of one and two frames); a frame a few ms early still counts. After a pause the count starts
// again. A frame not given asks for the next one and paints nothing.
constexpr std::string_view kScript = R"JS((() => {
  const interval = 1000 / FPS, slack = 4
  const ask = window.requestAnimationFrame.bind(window)
  let queue = new Map(), next = 0, asked = false, due = -Infinity
  const frame = (time) => {
    if (time < due - slack) { ask(frame); return }
    asked = false
    due = time - due > interval ? time + interval : due + interval
    const callbacks = queue
    queue = new Map()
    for (const callback of callbacks.values()) {
      try { callback(time) } catch (error) { self.reportError(error) }
    }
  }
  window.requestAnimationFrame = function requestAnimationFrame(callback) {
    queue.set(++next, callback)
    if (!asked) { asked = true; ask(frame) }
    return next
  }
  window.cancelAnimationFrame = function cancelAnimationFrame(handle) { queue.delete(handle) }
})())JS";

}  // namespace

void hold_frame_rate(WebKitUserContentManager* manager, int fps) {
  std::string source(kScript);
  source.replace(source.find("FPS"), 3, std::to_string(fps));
  WebKitUserScript* script = webkit_user_script_new(source.c_str(), WEBKIT_USER_CONTENT_INJECT_ALL_FRAMES,
                                                    WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, nullptr, nullptr);
  webkit_user_content_manager_add_script(manager, script);
  webkit_user_script_unref(script);
}

}  // namespace vd::shell::gtk
