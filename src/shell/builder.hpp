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

  // Runs the application on the platform backend and ends the process with the loop's status.
  [[noreturn]] void run(config::Context context);
  // The same on a given backend; returns the exit status instead of ending the process.
  int run_with(config::Context context, Backend& backend);

 private:
  std::vector<std::unique_ptr<Service>> services_;
  CommandHandler handler_;
};

}  // namespace vd::shell
