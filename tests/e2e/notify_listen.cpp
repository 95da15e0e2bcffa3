// Listens as a service manager does for the notify protocol, which node cannot (no unix datagrams):
//   notify_listen PATH   binds a datagram socket at PATH and prints every field of every message as a
//                        line "<message number> <milliseconds since start> <field>", until SIGTERM.
#include <signal.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <string>

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: notify_listen PATH\n");
    return 2;
  }
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  if (std::strlen(argv[1]) >= sizeof address.sun_path) {
    std::fprintf(stderr, "notify_listen: path too long\n");
    return 2;
  }
  std::strcpy(address.sun_path, argv[1]);
  int fd = socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0);
  unlink(argv[1]);
  if (fd < 0 || bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
    std::fprintf(stderr, "notify_listen: %s\n", std::strerror(errno));
    return 2;
  }
  // SIGTERM interrupts the wait (no SA_RESTART) and ends the loop.
  struct sigaction stop {};
  stop.sa_handler = [](int) {};
  sigaction(SIGTERM, &stop, nullptr);
  const auto start = std::chrono::steady_clock::now();
  static char buffer[64 * 1024];
  for (unsigned number = 1;; ++number) {
    ssize_t size = recv(fd, buffer, sizeof buffer, 0);
    if (size < 0 && errno == EINTR) break;
    if (size < 0) continue;
    const long long ms =
        std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start).count();
    std::string message(buffer, static_cast<std::size_t>(size));
    std::size_t from = 0;
    while (from < message.size()) {
      std::size_t end = message.find('\n', from);
      if (end == std::string::npos) end = message.size();
      if (end > from) std::printf("%u %lld %s\n", number, ms, message.substr(from, end - from).c_str());
      from = end + 1;
    }
    std::fflush(stdout);
  }
  close(fd);
  unlink(argv[1]);
  return 0;
}
