#pragma once

#include <chrono>
#include <memory>
#include <optional>
#include <string>

// The service manager's notify protocol (systemd's Type=notify): the only unit that speaks it.
namespace vd::shell {

class Notifier {
 public:
  virtual ~Notifier() = default;
  // One message: newline-separated assignments, "READY=1\nSTATUS=off".
  virtual void notify(const std::string& message) = 0;
  // How often the manager wants WATCHDOG=1 from this process at the latest, when it wants it at all.
  virtual std::optional<std::chrono::microseconds> watchdog() const = 0;
};

// The manager's socket as NOTIFY_SOCKET names it; null when it is not set, so that nothing is sent.
std::unique_ptr<Notifier> service_manager_notifier();

}  // namespace vd::shell
