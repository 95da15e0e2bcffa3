#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "bridge/command_bridge.hpp"
#include "bridge/service.hpp"
#include "config/context.hpp"
#include "display/backend.hpp"

namespace vd::shell {

// Collects what the application is made of, then runs it.
class Builder {
 public:
  Builder& service(std::unique_ptr<Service> service);
  Builder& invoke_handler(CommandHandler handler);
  // The address the settings switch the display on with at start, or empty; asked as a window opens.
  Builder& address_at_start(std::function<std::string()> source);
  // How a remote action sets one entry of the page's settings and saves them.
  Builder& setting_writer(std::function<void(std::string key, Json value)> writer);

  // Runs the application on `backend` and returns the process's exit status.
  int run(config::Context context, Backend& backend);

 private:
  std::vector<std::unique_ptr<Service>> services_;
  CommandHandler handler_;
  std::function<std::string()> address_at_start_;
  std::function<void(std::string key, Json value)> setting_writer_;
};

}  // namespace vd::shell
