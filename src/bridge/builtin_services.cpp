/*
 * Answers the page's calls to the built-in services for application details, events and resource
 * handles. The command bridge calls handle with the bare command name. Returning true means the
 * call was taken and its reply settled, even if with an error; returning false leaves the reply
 * alone, and the bridge rejects the call as not found. Arguments are checked before any state
 * changes, so a rejected call leaves listeners and resources as they were.
 */
#include "bridge/builtin_services.hpp"

#include "bridge/events.hpp"
#include "bridge/resources.hpp"

namespace vd::shell {

namespace {

class AppInfoService final : public AppService {
 public:
  std::string_view name() const override { return "app"; }
  bool handle(Invocation& call) override {
    const auto& identity = app().config().identity;
    if (call.command == "name")
      call.reply.resolve(identity.name);
    else if (call.command == "version")
      call.reply.resolve(identity.version);
    else if (call.command == "identifier")
      call.reply.resolve(identity.identifier);
    else if (call.command == "shell_version")
      call.reply.resolve(std::string(kShellVersion));
    // Not a packaged bundle: it runs from wherever it was built or copied.
    else if (call.command == "bundle_type")
      call.reply.resolve(nullptr);
    else
      return false;
    return true;
  }
};

class EventService final : public AppService {
 public:
  std::string_view name() const override { return "event"; }
  bool handle(Invocation& call) override {
    if (call.command == "listen")
      listen(call);
    else if (call.command == "unlisten")
      unlisten(call);
    else if (call.command == "emit")
      emit(call, false);
    else if (call.command == "emit_to")
      emit(call, true);
    else
      return false;
    return true;
  }

 private:
  Result<std::string> event_name(const Invocation& call) {
    auto event = call.args().string("event");
    if (event && !valid_event_name(*event)) {
      return Result<std::string>::failure(
          "Event name must include only alphanumeric characters, `-`, `/`, `:` and `_`.");
    }
    return event;
  }
  Result<EventTarget> target(const Invocation& call) {
    auto json = call.args().value("target");
    if (!json) return Result<EventTarget>::failure(json.error());
    auto target = EventTarget::from_json(*json);
    // The parser's own text is dropped for the usual argument error, so an object with an unknown
    // kind reads: invalid type: a map, expected an event target.
    if (!target) return Result<EventTarget>::failure(call.args().mismatch("target", *json, "an event target").error());
    return target;
  }

  void listen(Invocation& call) {
    auto event = event_name(call);
    // reject returns void, so this both answers and leaves; the first bad argument is the one
    // reported.
    if (!event) return call.reply.reject(event.error());
    auto to = target(call);
    if (!to) return call.reply.reject(to.error());
    auto handler = call.args().u32("handler");
    if (!handler) return call.reply.reject(handler.error());
    // The caller's web view is stored with the listener so that forget_webview can drop it later.
    // The page gets the id back and passes it to unlisten as eventId.
    call.reply.resolve(app().events().listen(*event, *to, *handler, call.caller.webview));
  }
  void unlisten(Invocation& call) {
    auto event = event_name(call);
    if (!event) return call.reply.reject(event.error());
    auto id = call.args().u32("eventId");
    if (!id) return call.reply.reject(id.error());
    app().events().unlisten(*event, *id);
    // The answer is null even if no listener matched, so removing one twice is not an error.
    call.reply.resolve(nullptr);
  }
  void emit(Invocation& call, bool targeted) {
    auto event = event_name(call);
    if (!event) return call.reply.reject(event.error());
    const Json* payload = call.args().optional("payload");
    // A missing payload and an explicit null both reach listeners as null.
    Json value = payload ? *payload : Json(nullptr);
    if (targeted) {
      auto to = target(call);
      if (!to) return call.reply.reject(to.error());
      app().events().emit_to(*to, *event, std::move(value));
    } else {
      app().events().emit(*event, std::move(value));
    }
    call.reply.resolve(nullptr);
  }
};

class ResourcesService final : public AppService {
 public:
  std::string_view name() const override { return "resources"; }
  bool handle(Invocation& call) override {
    if (call.command != "close") return false;
    auto rid = call.args().u32("rid");
    // A rid that is not in the table is rejected, so closing the same one twice fails the second
    // time.
    if (!rid)
      call.reply.reject(rid.error());
    else if (!app().resources().close(*rid))
      call.reply.reject(invalid_resource(*rid));
    else
      call.reply.resolve(nullptr);
    return true;
  }
};

}  // namespace

std::vector<std::unique_ptr<Service>> make_builtin_services() {
  std::vector<std::unique_ptr<Service>> services;
  services.push_back(std::make_unique<AppInfoService>());
  services.push_back(std::make_unique<EventService>());
  services.push_back(std::make_unique<ResourcesService>());
  return services;
}

// In this order a first-match lookup by name, as the bridge does, finds a built-in before an
// application service of the same name. Ownership moves into the returned vector.
std::vector<std::unique_ptr<Service>> with_builtin_services(std::vector<std::unique_ptr<Service>> services) {
  auto all = make_builtin_services();
  for (auto& service : services) all.push_back(std::move(service));
  return all;
}

}  // namespace vd::shell
