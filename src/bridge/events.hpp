#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/json.hpp"
#include "base/result.hpp"
#include "sys/main_queue.hpp"

namespace vd::shell {

// Whom an event is for, as the page names it: {"kind": "Any"} or {"kind": "Window", "label": "main"}.
struct EventTarget {
  enum class Kind { Any, AnyLabel, App, Window, Webview, WebviewWindow };
  Kind kind = Kind::Any;
  std::string label;

  static Result<EventTarget> from_json(const Json& json);
  // Whether a listener registered for `this` hears an event sent to `to`.
  bool hears(const EventTarget& to) const;
};

// Event names are kept to characters that need no escaping anywhere: letters, digits, - / : _
bool valid_event_name(std::string_view name);

// The page's event listeners. Emitting is allowed from any thread; delivery always happens on the main
// thread, in the order of the emits. The listeners are touched on the main thread only, so no lock.
class Events {
 public:
  // Runs a script in the page of one web view; main thread.
  using Deliver = std::function<void(const std::string& webview, const std::string& script)>;

  explicit Events(MainQueue& main) : main_(main) {}
  void set_delivery(Deliver deliver);

  std::uint32_t listen(std::string event, EventTarget target, std::uint32_t handler, std::string webview);
  void unlisten(std::string_view event, std::uint32_t id);
  void emit(std::string event, Json payload);
  void emit_to(EventTarget target, std::string event, Json payload);
  // The web view loaded another document, whose callbacks are gone.
  void forget_webview(std::string_view webview);

 private:
  struct Listener {
    std::uint32_t id;
    std::string event;
    EventTarget target;
    std::uint32_t handler;
    std::string webview;
  };
  void deliver(const std::optional<EventTarget>& to, const std::string& event, const Json& payload);

  MainQueue& main_;
  Deliver deliver_;
  std::vector<Listener> listeners_;
  std::uint32_t next_id_ = 1;
};

// The script that hands one event to a page callback registered through the page bridge.
std::string callback_script(std::uint32_t handler, const Json& argument);

}  // namespace vd::shell
