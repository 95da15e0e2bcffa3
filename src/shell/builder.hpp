#pragma once

#include <memory>
#include <vector>

#include "config/context.hpp"
#include "shell/backend.hpp"
#include "shell/command_bridge.hpp"
#include "shell/service.hpp"

namespace vd::shell {

// Collects what the application is made of, then runs it.
class Builder {
 public:
  Builder& service(std::unique_ptr<Service> service);
  Builder& invoke_handler(CommandHandler handler);

  // Runs the application on `backend` and returns the process's exit status.
  int run(config::Context context, Backend& backend);

 private:
  std::vector<std::unique_ptr<Service>> services_;
  CommandHandler handler_;
};

}  // namespace vd::shell
