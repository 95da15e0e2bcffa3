/*
 * Sends each page call either to the application's handler or, once the permission check passes,
 * to the named service.
 */
#include "bridge/command_bridge.hpp"

namespace vd::shell {

namespace {
constexpr std::string_view kPrefix = "plugin:";
}

// plugin:event|listen gives service event and command listen; plugin:event gives an empty command,
// and a further bar ends the command. The views point into name, so it must outlive them.
CommandName split_command_name(std::string_view name) {
  if (name.size() <= 6 || name.substr(0, kPrefix.size()) != kPrefix) return {};
  auto rest = name.substr(kPrefix.size());
  auto bar = rest.find('|');
  if (bar == std::string_view::npos) return {true, rest, {}};
  auto command = rest.substr(bar + 1);
  return {true, rest.substr(0, bar), command.substr(0, command.find('|'))};
}

Service* CommandBridge::find_service(std::string_view name) const {
  for (auto* service : services_) {
    if (service->name() == name) return service;
  }
  return nullptr;
}

void CommandBridge::dispatch(std::string name, Payload payload, CallContext caller, Reply reply) const {
  auto parts = split_command_name(name);
  if (!parts.is_service) {
    // name is copied, not moved: the rejection below still needs it.
    Request request{name, std::move(payload), std::move(caller), reply};
    if (!handler_ || !handler_(request)) reply.reject("Command " + name + " not found");
    return;
  }
  // Checked before the service is looked up, and before caller is moved from.
  auto grants = acl_.check(name, caller.window, caller.webview, caller.origin);
  if (!grants) {
    reply.reject(config::refusal_text(name));
    return;
  }
  Service* service = find_service(parts.service);
  Invocation call{std::string(parts.command),       std::move(payload), std::move(*grants),
                  acl_.global_scope(parts.service), std::move(caller),  reply};
  if (!service || !service->handle(call)) reply.reject("Command " + call.command + " not found");
}

}  // namespace vd::shell
