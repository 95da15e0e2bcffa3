#pragma once

#include <functional>
#include <memory>
#include <string>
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
  // The address the settings switch the display on with at start, or empty; asked as a window opens.
  Builder& address_at_start(std::function<std::string()> source);

  // Runs the application on `backend` and returns the process's exit status.
  int run(config::Context context, Backend& backend);

 private:
  std::vector<std::unique_ptr<Service>> services_;
  CommandHandler handler_;
  std::function<std::string()> address_at_start_;
};

}  // namespace vd::shell
