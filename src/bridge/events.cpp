/*
 * Keeps the page's listeners and turns each emitted event into script calls for those that match.
 * emit and emit_to only post a task to the main queue; that task runs deliver, which matches the
 * listeners as they are then and hands one script per match to the delivery function. The task
 * holds a plain pointer to the Events object, which must therefore outlive it.
 */
#include "bridge/events.hpp"

#include <algorithm>
#include <cctype>
#include <optional>

#include "bridge/page_bridge.hpp"

namespace vd::shell {

namespace {

struct KindName {
  EventTarget::Kind kind;
  std::string_view name;
  bool labelled;
};
constexpr KindName kKinds[] = {
    {EventTarget::Kind::Any, "Any", false},        {EventTarget::Kind::AnyLabel, "AnyLabel", true},
    {EventTarget::Kind::App, "App", false},        {EventTarget::Kind::Window, "Window", true},
    {EventTarget::Kind::Webview, "Webview", true}, {EventTarget::Kind::WebviewWindow, "WebviewWindow", true},
};

}  // namespace

Result<EventTarget> EventTarget::from_json(const Json& json) {
  // A bare string is shorthand for a label of any kind: "main" becomes AnyLabel with the label
  // main.
  if (json.is_string()) return EventTarget{Kind::AnyLabel, json.get<std::string>()};
  // The order matters: reading a missing key from a const Json is undefined, so contains comes
  // first.
  if (!json.is_object() || !json.contains("kind") || !json["kind"].is_string()) {
    return Result<EventTarget>::failure("invalid event target");
  }
  auto kind = json["kind"].get<std::string>();
  for (const auto& k : kKinds) {
    if (k.name != kind) continue;
    // Kinds without a label keep it empty even if the page sent one, so two App targets compare
    // equal in hears.
    EventTarget target{k.kind, {}};
    if (k.labelled) {
      auto label = json.find("label");
      if (label == json.end() || !label->is_string()) return Result<EventTarget>::failure("invalid event target");
      target.label = label->get<std::string>();
    }
    return target;
  }
  return Result<EventTarget>::failure("invalid event target");
}

bool EventTarget::hears(const EventTarget& to) const {
  if (kind == Kind::Any || to.kind == Kind::Any) return true;
  // AnyLabel main reaches listeners on Window main and Webview main alike; the empty test keeps
  // out listeners without a label.
  if (to.kind == Kind::AnyLabel) return !label.empty() && label == to.label;
  // The other way round, a listener on AnyLabel main hears an event for Window main but not one
  // for App.
  if (kind == Kind::AnyLabel) return to.kind != Kind::App && label == to.label;
  return kind == to.kind && label == to.label;
}

bool valid_event_name(std::string_view name) {
  // isalnum needs a non-negative value, hence unsigned char. An empty name fails.
  return !name.empty() && std::all_of(name.begin(), name.end(), [](unsigned char c) {
    return std::isalnum(c) || c == '-' || c == '/' || c == ':' || c == '_';
  });
}

void Events::set_delivery(Deliver deliver) { deliver_ = std::move(deliver); }

std::uint32_t Events::listen(std::string event, EventTarget target, std::uint32_t handler, std::string webview) {
  std::uint32_t id = next_id_++;
  listeners_.push_back({id, std::move(event), std::move(target), handler, std::move(webview)});
  return id;
}

void Events::unlisten(std::string_view event, std::uint32_t id) {
  // Both must match, so an id paired with another event's name removes nothing.
  std::erase_if(listeners_, [&](const Listener& l) { return l.id == id && l.event == event; });
}

void Events::forget_webview(std::string_view webview) {
  std::erase_if(listeners_, [&](const Listener& l) { return l.webview == webview; });
}

void Events::emit(std::string event, Json payload) {
  main_.post([this, event = std::move(event), payload = std::move(payload)] { deliver(std::nullopt, event, payload); });
}

void Events::emit_to(EventTarget target, std::string event, Json payload) {
  main_.post([this, target = std::move(target), event = std::move(event), payload = std::move(payload)] {
    deliver(target, event, payload);
  });
}

void Events::deliver(const std::optional<EventTarget>& to, const std::string& event, const Json& payload) {
  // Events that come up for delivery before set_delivery are dropped, not kept.
  if (!deliver_) return;
  // Collected first: a delivery must not meet a listener list that changes under it.
  std::vector<std::pair<std::string, std::string>> scripts;
  for (const auto& l : listeners_) {
    if (l.event != event || (to && !l.target.hears(*to))) continue;
    scripts.emplace_back(l.webview, callback_script(l.handler, {{"event", event}, {"id", l.id}, {"payload", payload}}));
  }
  for (const auto& [webview, script] : scripts) deliver_(webview, script);
}

// Handler 7 gives a call to __run with 7 and the JSON argument. Invalid UTF-8 is replaced rather
// than making dump throw.
std::string callback_script(std::uint32_t handler, const Json& argument) {
  // The JSON text is also a valid script expression; dump escapes U+2028/9 are fine in modern engines.
  return "window." + std::string(kBridgeGlobal) + ".__run(" + std::to_string(handler) + "," +
         argument.dump(-1, ' ', false, Json::error_handler_t::replace) + ")";
}

}  // namespace vd::shell
