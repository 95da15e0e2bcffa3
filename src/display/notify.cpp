#include "display/notify.hpp"

#include <systemd/sd-daemon.h>

#include <cstdint>
#include <cstdlib>

namespace vd::shell {

namespace {

class SystemdNotifier final : public Notifier {
 public:
  void notify(const std::string& message) override {
    // The environment stays: a restarted web process never reads it, and unsetting it races other threads.
    sd_notify(0, message.c_str());
  }
  std::optional<std::chrono::microseconds> watchdog() const override {
    std::uint64_t usec = 0;
    // Checks WATCHDOG_PID too: the interval is not this process's when it names another one.
    if (sd_watchdog_enabled(0, &usec) <= 0 || usec == 0) return std::nullopt;
    return std::chrono::microseconds(usec);
  }
};

}  // namespace

std::unique_ptr<Notifier> service_manager_notifier() {
  const char* socket = std::getenv("NOTIFY_SOCKET");
  if (!socket || !*socket) return nullptr;
  return std::make_unique<SystemdNotifier>();
}

}  // namespace vd::shell
