#pragma once

#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "bridge/service.hpp"
#include "config/acl.hpp"

namespace vd::shell {

// An application command: any name that does not address a service.
struct Request {
  std::string name;
  Payload payload;
  CallContext caller;
  Reply reply;
};

// Takes an application command; returns whether it took the call (and so answers its reply).
using CommandHandler = std::function<bool(Request&)>;

// How a command name splits: "plugin:SERVICE|COMMAND" addresses a service.
struct CommandName {
  bool is_service = false;
  std::string_view service;
  std::string_view command;
};
CommandName split_command_name(std::string_view name);

// Routes every page call: service commands pass the permission check first, the rest go to the handler.
class CommandBridge {
 public:
  CommandBridge(const config::PermissionAuthority& acl, CommandHandler handler)
      : acl_(acl), handler_(std::move(handler)) {}

  void add_service(Service* service) { services_.push_back(service); }
  Service* find_service(std::string_view name) const;
  const std::vector<Service*>& services() const { return services_; }

  // Main thread. Settles `reply` on every path, possibly later from a worker thread.
  void dispatch(std::string name, Payload payload, CallContext caller, Reply reply) const;

 private:
  const config::PermissionAuthority& acl_;
  CommandHandler handler_;
  std::vector<Service*> services_;
};

}  // namespace vd::shell
