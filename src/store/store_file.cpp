/*
 * Replaces a file in one step, and reads one without waiting on a FIFO. New content goes to a
 * temporary file beside the target, is flushed, passes the caller's check and only then is renamed
 * over the path; the directory is flushed last. A failure before the rename unlinks the temporary
 * file and leaves the target as it was.
 */
#include "store/store_file.hpp"

#include <cerrno>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <glib.h>
#include <glib/gstdio.h>

namespace vd::store {

namespace {

Status os_failure(int err) { return failure(g_strerror(err)); }

bool write_all(int fd, std::string_view content) {
  while (!content.empty()) {
    ssize_t n = ::write(fd, content.data(), content.size());
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    // A write may take only a part: 4096 of 10000 bytes leaves 5904 for the next round.
    content.remove_prefix(static_cast<std::size_t>(n));
  }
  return true;
}

Status sync_directory(const std::string& dir) {
  int fd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return os_failure(errno);
  int rc = ::fsync(fd);
  // Read before close, which may set errno itself.
  int err = errno;
  ::close(fd);
  // Some file systems cannot flush a directory; the rename itself has still happened.
  if (rc != 0 && err != EINVAL && err != ENOTSUP) return os_failure(err);
  return success();
}

}  // namespace

Status write_file_atomically(const std::string& path, std::string_view content,
                             const std::function<Status()>& before_replace) {
  gchar* dir_c = g_path_get_dirname(path.c_str());
  std::string dir(dir_c);
  g_free(dir_c);
  if (g_mkdir_with_parents(dir.c_str(), 0777) != 0) return os_failure(errno);

  // Beside the target, because a rename cannot cross file systems; g_mkstemp_full fills in the X's
  // in place, so `temp` then holds the real name.
  std::string temp = path + std::string(kTemporaryInfix) + "XXXXXX";
  int fd = g_mkstemp_full(temp.data(), O_WRONLY | O_CLOEXEC, 0666);
  if (fd < 0) return os_failure(errno);

  auto abandon = [&](int err) {
    if (fd >= 0) ::close(fd);
    ::unlink(temp.c_str());
    return os_failure(err);
  };
  struct stat target {};
  if (::lstat(path.c_str(), &target) == 0 && S_ISREG(target.st_mode)) {
    // An existing file's permissions carry over whatever the umask: mode 0100640 & 07777 gives
    // 0640.
    if (::fchmod(fd, target.st_mode & 07777) != 0) return abandon(errno);
  }
  if (!write_all(fd, content)) return abandon(errno);
  if (::fsync(fd) != 0) return abandon(errno);
  int rc = ::close(fd);
  // Tells abandon() not to close this number again; another thread may have been given it by now.
  fd = -1;
  if (rc != 0) return abandon(errno);
  if (before_replace) {
    auto ready = before_replace();
    if (!ready) {
      ::unlink(temp.c_str());
      return ready;
    }
  }
  if (::rename(temp.c_str(), path.c_str()) != 0) return abandon(errno);
  // The new content already stands at the path, even when this step reports a failure.
  return sync_directory(dir);
}

std::string describe_kind(mode_t mode) {
  if (S_ISREG(mode)) return "a regular file";
  if (S_ISDIR(mode)) return "a directory";
  if (S_ISFIFO(mode)) return "a FIFO";
  if (S_ISSOCK(mode)) return "a socket";
  if (S_ISCHR(mode) || S_ISBLK(mode)) return "a device";
  if (S_ISLNK(mode)) return "a symbolic link";
  return "no regular file";
}

Result<std::string> read_regular_file(const std::string& path) {
  auto refuse = [](mode_t mode) {
    return Result<std::string>::failure("the store file is " + describe_kind(mode) + ", not a regular file");
  };
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0) return Result<std::string>::failure(g_strerror(errno));
  if (!S_ISREG(st.st_mode)) return refuse(st.st_mode);
  // Should a FIFO take the file's place after the check, opening it still does not wait for a writer.
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
  if (fd < 0) return Result<std::string>::failure(g_strerror(errno));
  // The path may name something else since the stat, so the opened descriptor itself is checked.
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    ::close(fd);
    return refuse(st.st_mode);
  }
  std::string text;
  char buf[65536];
  for (;;) {
    ssize_t n = ::read(fd, buf, sizeof buf);
    if (n < 0) {
      if (errno == EINTR) continue;
      int err = errno;
      ::close(fd);
      return Result<std::string>::failure(g_strerror(err));
    }
    if (n == 0) break;
    text.append(buf, static_cast<std::size_t>(n));
  }
  ::close(fd);
  return text;
}

}  // namespace vd::store
