#pragma once

#include <chrono>
#include <future>
#include <memory>
#include <mutex>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

#include "bridge/reply.hpp"
#include "bridge/resources.hpp"
#include "bridge/service.hpp"
#include "store/store_service.hpp"
#include "support/fake_clock.hpp"
#include "sys/task_runtime.hpp"

namespace vd::store::test {

using shell::Outcome;

// The store service with the parts the application would give it: a task runtime, a resource table
// an event sink that records what was emitted and a clock the test advances. Calls go through
// Service::handle as the bridge's do.
class StoreDriver {
  // First, so they outlive the service's last queued work.
  std::mutex mutex_;
  std::vector<Json> events_;

 public:
  explicit StoreDriver(StoreService::BaseDir base) : service(std::move(base), clock) {
    service.attach(
        resources,
        [this](std::string event, Json payload) {
          std::lock_guard lock(mutex_);
          events_.push_back({{"event", std::move(event)}, {"payload", std::move(payload)}});
        },
        tasks);
  }

  // Issues a call without waiting; nullopt when the service does not know the command.
  std::optional<std::future<Outcome>> send(const std::string& command, Json args) {
    auto promise = std::make_shared<std::promise<Outcome>>();
    auto future = promise->get_future();
    shell::Invocation call{
        command, shell::Payload(std::move(args)),
        {},      nullptr,
        {},      shell::Reply([promise](Outcome outcome) { promise->set_value(std::move(outcome)); })};
    if (!service.handle(call)) return std::nullopt;
    return future;
  }

  static Outcome wait(std::future<Outcome>& future) {
    if (future.wait_for(std::chrono::seconds(20)) != std::future_status::ready) {
      return Outcome::error("no reply within 20 s");
    }
    return future.get();
  }

  Outcome call(const std::string& command, Json args) {
    auto future = send(command, std::move(args));
    if (!future) return Outcome::error("command not handled: " + command);
    return wait(*future);
  }

  // Moves the clock on and lets the automatic writes that fell due finish.
  void advance(std::chrono::milliseconds step) {
    clock->advance(step);
    tasks.drain();
  }

  std::vector<Json> events() {
    std::lock_guard lock(mutex_);
    return events_;
  }

  // In this order: the service's destructor lets its queued work finish on the runtime.
  std::shared_ptr<vd::test::FakeClock> clock = std::make_shared<vd::test::FakeClock>();
  shell::TaskRuntime tasks;
  shell::ResourceTable resources;
  StoreService service;
};

}  // namespace vd::store::test
