/*
 * Gathers services and callbacks through chained setters, then moves them into one App and drives
 * it on a backend. The App is attached and given its callbacks before its services are set up, and
 * setup comes before the backend runs. How the run ends decides the exit status and whether the
 * services do their exit work.
 */
#include "app/builder.hpp"

#include <exception>
#include <iostream>
#include <memory>

#include "app/app.hpp"
#include "bridge/builtin_services.hpp"

namespace vd::shell {

Builder& Builder::service(std::unique_ptr<Service> service) {
  services_.push_back(std::move(service));
  return *this;
}

Builder& Builder::invoke_handler(CommandHandler handler) {
  handler_ = std::move(handler);
  return *this;
}

Builder& Builder::address_at_start(std::function<std::string()> source) {
  address_at_start_ = std::move(source);
  return *this;
}

Builder& Builder::setting_writer(std::function<void(std::string key, Json value)> writer) {
  setting_writer_ = std::move(writer);
  return *this;
}

int Builder::run(config::Context context, Backend& backend) {
  std::unique_ptr<App> made;
  try {
    made = std::make_unique<App>(std::move(context), with_builtin_services(std::move(services_)), std::move(handler_));
  } catch (const std::exception& error) {
    // No random source for the bridge secret, or no worker threads: nothing can run without them.
    std::cerr << "error while running the application: " << error.what() << std::endl;
    return kStartupFailure;
  }
  App& app = *made;
  app.attach(backend);
  // Must be in place before the backend runs: open_display asks for the address as a window opens,
  // and without a source it loads nothing ahead.
  app.address_at_start(std::move(address_at_start_));
  app.setting_writer(std::move(setting_writer_));
  if (auto status = app.setup(); !status) {
    std::cerr << "error while running the application: " << status.error() << std::endl;
    return kStartupFailure;
  }
  auto outcome = backend.run(app);
  switch (outcome.kind) {
    case RunOutcome::Kind::BuildFailed:
      std::cerr << "error while running the application: " << outcome.error << std::endl;
      return kStartupFailure;
    case RunOutcome::Kind::SetupFailed:
      std::cerr << "Failed to setup app: " << outcome.error << std::endl;
      return kStartupFailure;
    case RunOutcome::Kind::Handed:
      // The display that runs keeps its settings: nothing was loaded here, so there is no exit save.
      std::cerr << kHandedOver << std::endl;
      app.handed_over();
      return 0;
    case RunOutcome::Kind::Quit:
      break;
  }
  // Only a quit gets here, so on_exit is kept for runs that really ran; otherwise the App's
  // destructor just drains tasks and clears resources.
  app.shutdown();
  return outcome.status;
}

}  // namespace vd::shell
