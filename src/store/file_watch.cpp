#include "store/file_watch.hpp"

#include <gio/gio.h>
#include <sys/stat.h>

#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <utility>

namespace vd::store {

namespace {

// Changes closer together than this come as one event. Well inside any settle time, so that a writer
// still at work keeps putting the read off.
constexpr int kRateLimitMs = 100;

}  // namespace

struct FileWatch::Shared {
  std::mutex mutex;
  bool stopped = false;
  std::string path;
  std::shared_ptr<shell::Clock> clock;
  std::chrono::milliseconds settle{0};
  std::function<void()> settled;
  std::unique_ptr<shell::Clock::Timer> timer;
  GFileMonitor* at_path = nullptr;
  GFileMonitor* at_target = nullptr;
  std::string target;  // the link's target that at_target watches; empty when the path is no link

  static void on_changed(GFileMonitor*, GFile*, GFile*, GFileMonitorEvent, gpointer data);
  static GFileMonitor* monitor(const std::string& path, const std::weak_ptr<Shared>& self, std::string* error);
  static void release(GFileMonitor* monitor);
  // Both under the mutex.
  void follow_link(const std::weak_ptr<Shared>& self);
  void noticed(const std::weak_ptr<Shared>& self);
};

GFileMonitor* FileWatch::Shared::monitor(const std::string& path, const std::weak_ptr<Shared>& self,
                                         std::string* error) {
  GFile* file = g_file_new_for_path(path.c_str());
  GError* failed = nullptr;
  GFileMonitor* made = g_file_monitor_file(file, G_FILE_MONITOR_WATCH_MOVES, nullptr, &failed);
  g_object_unref(file);
  if (!made) {
    if (error) *error = failed->message;
    g_error_free(failed);
    return nullptr;
  }
  g_file_monitor_set_rate_limit(made, kRateLimitMs);
  g_signal_connect_data(
      made, "changed", G_CALLBACK(on_changed), new std::weak_ptr<Shared>(self),
      [](gpointer data, GClosure*) { delete static_cast<std::weak_ptr<Shared>*>(data); }, GConnectFlags(0));
  return made;
}

void FileWatch::Shared::release(GFileMonitor* monitor) {
  if (!monitor) return;
  g_signal_handlers_disconnect_matched(monitor, G_SIGNAL_MATCH_FUNC, 0, 0, nullptr,
                                       reinterpret_cast<gpointer>(on_changed), nullptr);
  g_file_monitor_cancel(monitor);
  g_object_unref(monitor);
}

void FileWatch::Shared::follow_link(const std::weak_ptr<Shared>& self) {
  std::string now;
  struct stat st {};
  if (::lstat(path.c_str(), &st) == 0 && S_ISLNK(st.st_mode)) {
    if (char* real = ::realpath(path.c_str(), nullptr)) {
      now = real;
      std::free(real);
    }
  }
  if (now == target) return;
  release(std::exchange(at_target, nullptr));
  target = now;
  // A target that cannot be watched is still read at every change of the link and at every save.
  if (!target.empty()) at_target = monitor(target, self, nullptr);
}

void FileWatch::Shared::noticed(const std::weak_ptr<Shared>& self) {
  // The link may have been pointed elsewhere, or replaced by a file.
  follow_link(self);
  timer = clock->after(settle, [self] {
    auto live = self.lock();
    if (!live) return;
    std::lock_guard lock(live->mutex);
    if (!live->stopped) live->settled();
  });
}

void FileWatch::Shared::on_changed(GFileMonitor*, GFile*, GFile*, GFileMonitorEvent, gpointer data) {
  const auto& self = *static_cast<std::weak_ptr<Shared>*>(data);
  auto live = self.lock();
  if (!live) return;
  std::lock_guard lock(live->mutex);
  if (!live->stopped) live->noticed(self);
}

std::unique_ptr<FileWatch> FileWatch::start(std::string path, std::shared_ptr<shell::Clock> clock,
                                            std::chrono::milliseconds settle, std::function<void()> settled) {
  auto shared = std::make_shared<Shared>();
  shared->path = std::move(path);
  shared->clock = std::move(clock);
  shared->settle = settle;
  shared->settled = std::move(settled);
  std::lock_guard lock(shared->mutex);
  std::string error;
  shared->at_path = Shared::monitor(shared->path, shared, &error);
  if (!shared->at_path) {
    std::fprintf(stderr, "cannot watch store %s: %s; what other programs write there is read at the next save\n",
                 shared->path.c_str(), error.c_str());
    return nullptr;
  }
  shared->follow_link(shared);
  return std::unique_ptr<FileWatch>(new FileWatch(shared));
}

FileWatch::~FileWatch() {
  GFileMonitor* at_path = nullptr;
  GFileMonitor* at_target = nullptr;
  {
    // Waits for a delivery under way; none starts after this.
    std::lock_guard lock(shared_->mutex);
    shared_->stopped = true;
    shared_->timer.reset();
    at_path = std::exchange(shared_->at_path, nullptr);
    at_target = std::exchange(shared_->at_target, nullptr);
  }
  Shared::release(at_path);
  Shared::release(at_target);
}

}  // namespace vd::store
