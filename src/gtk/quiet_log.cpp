#include "gtk/quiet_log.hpp"

#include <fcntl.h>
#include <glib.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <string>

namespace vd::shell::gtk {

namespace {

// Texts of harmless start-up and media warnings; a line holding one of them is dropped.
constexpr const char* kHarmless[] = {
    "Unable to acquire session bus",
    "Unable to get session D-Bus address",
    "Unable to connect to D-Bus session bus",
    "Can't connect to a11y bus",
    "Settings portal not found",
    // A desktop portal without an inhibit backend (a kiosk session with a bus): the X and Wayland holds stay.
    "portal.Inhibit.Inhibit failed: GDBus.Error:org.freedesktop.DBus.Error.UnknownMethod",
};

bool has_sound_device() {
  if (g_getenv("PULSE_SERVER")) return true;
  const char* runtime = g_getenv("XDG_RUNTIME_DIR");
  std::error_code error;
  if (runtime && (std::filesystem::exists(std::string(runtime) + "/pulse/native", error) ||
                  std::filesystem::exists(std::string(runtime) + "/pipewire-0", error))) {
    return true;
  }
  for (const auto& entry : std::filesystem::directory_iterator("/dev/snd", error)) {
    const std::string name = entry.path().filename().string();
    if (name.starts_with("pcm") && name.ends_with("p")) return true;
  }
  return false;
}

bool harmless(const char* line, std::size_t size) {
  for (const char* text : kHarmless) {
    if (memmem(line, size, text, std::strlen(text))) return true;
  }
  return false;
}

void write_all(int fd, const char* data, std::size_t size) {
  while (size > 0) {
    ssize_t n = write(fd, data, size);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return;
    data += n;
    size -= static_cast<std::size_t>(n);
  }
}

// The filter process: lines from `in` to standard error, harmless ones left out. A GLib warning is a
// blank line and then the message; the blank line goes with a dropped message. It ends when every
// writer has closed the pipe. Only plain system calls here: it runs in a fork of a threaded process.
[[noreturn]] void filter(int in) {
  static char buffer[64 * 1024];
  std::size_t used = 0;
  bool blank_held = false;
  auto emit = [&](const char* line, std::size_t size) {
    if (size == 1 && line[0] == '\n') {
      if (blank_held) write_all(STDERR_FILENO, "\n", 1);
      blank_held = true;
      return;
    }
    if (harmless(line, size)) {
      blank_held = false;
      return;
    }
    if (blank_held) write_all(STDERR_FILENO, "\n", 1);
    blank_held = false;
    write_all(STDERR_FILENO, line, size);
  };
  for (;;) {
    ssize_t n = read(in, buffer + used, sizeof buffer - used);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    used += static_cast<std::size_t>(n);
    std::size_t start = 0;
    for (std::size_t i = start; i < used; ++i) {
      if (buffer[i] != '\n') continue;
      emit(buffer + start, i + 1 - start);
      start = i + 1;
    }
    if (start == 0 && used == sizeof buffer) {
      emit(buffer, used);  // a line longer than the buffer goes on in pieces
      used = 0;
    } else {
      std::memmove(buffer, buffer + start, used - start);
      used -= start;
    }
  }
  if (used > 0) emit(buffer, used);
  if (blank_held) write_all(STDERR_FILENO, "\n", 1);
  _exit(0);
}

}  // namespace

void quiet_media() {
  // An operator's own ranking of GStreamer's elements wins.
  if (!has_sound_device()) g_setenv("GST_PLUGIN_FEATURE_RANK", "fakeaudiosink:MAX", FALSE);
}

QuietLog::QuietLog() {
  int fds[2];
  if (pipe2(fds, O_CLOEXEC) != 0) return;
  pid_t pid = fork();
  if (pid < 0) {
    close(fds[0]);
    close(fds[1]);
    return;
  }
  if (pid == 0) {
    // The filter outlives a crash of the program to pass on its last words, and leaves the stopping
    // to the program: a terminal's Ctrl+C or the session's SIGTERM reach the whole process group.
    signal(SIGINT, SIG_IGN);
    signal(SIGTERM, SIG_IGN);
    signal(SIGHUP, SIG_IGN);
    dup2(fds[0], STDIN_FILENO);
    close_range(STDERR_FILENO + 1, ~0U, 0);
    close(STDOUT_FILENO);
    filter(STDIN_FILENO);
  }
  close(fds[0]);
  saved_stderr_ = fcntl(STDERR_FILENO, F_DUPFD_CLOEXEC, 3);
  dup2(fds[1], STDERR_FILENO);
  close(fds[1]);
  filter_ = pid;
}

QuietLog::~QuietLog() {
  if (filter_ < 0) return;
  if (saved_stderr_ >= 0) {
    dup2(saved_stderr_, STDERR_FILENO);
    close(saved_stderr_);
  }
  // The filter ends once the web processes, already told to go, have closed the pipe too.
  for (int i = 0; i < 100; ++i) {
    if (waitpid(filter_, nullptr, WNOHANG) != 0) return;
    g_usleep(20 * 1000);
  }
}

}  // namespace vd::shell::gtk
