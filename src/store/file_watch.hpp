#pragma once

#include <chrono>
#include <functional>
#include <memory>
#include <string>

#include "sys/clock.hpp"

namespace vd::store {

// Says when the file at a path was changed by anyone, itself included: once `settle` has passed
// without a further change, since a file rewritten in place is seen half done while its writer is at
// it. A link at the path is followed: its target's folder is watched too.
//
// GLib's file monitors deliver to the main context that was the thread's default where they were
// made; the store service makes them on its worker threads, which have none of their own, so they
// deliver to the global default context that the main thread runs. `settled` runs on the clock's
// thread, and never once the watch is destroyed.
class FileWatch {
 public:
  // Nullptr, with one line on standard error, when the system gives no monitor for the path.
  static std::unique_ptr<FileWatch> start(std::string path, std::shared_ptr<shell::Clock> clock,
                                          std::chrono::milliseconds settle, std::function<void()> settled);
  ~FileWatch();
  FileWatch(const FileWatch&) = delete;
  FileWatch& operator=(const FileWatch&) = delete;

 private:
  struct Shared;  // what the monitors' handlers and the settle timer reach
  explicit FileWatch(std::shared_ptr<Shared> shared) : shared_(std::move(shared)) {}
  std::shared_ptr<Shared> shared_;
};

}  // namespace vd::store
