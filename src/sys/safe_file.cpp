#include "sys/safe_file.hpp"

#include <fcntl.h>
#include <glib.h>
#include <glib/gstdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>

namespace vd::shell {

namespace {

Status os_failure(int err) { return failure(g_strerror(err)); }

bool write_all(int fd, std::string_view content) {
  while (!content.empty()) {
    ssize_t n = ::write(fd, content.data(), content.size());
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    content.remove_prefix(static_cast<std::size_t>(n));
  }
  return true;
}

Status sync_directory(const std::string& dir) {
  int fd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return os_failure(errno);
  int rc = ::fsync(fd);
  int err = errno;
  ::close(fd);
  // Some file systems cannot flush a directory; the rename itself has still happened.
  if (rc != 0 && err != EINVAL && err != ENOTSUP) return os_failure(err);
  return success();
}

FileIdentity identity(const struct stat& st) { return {st.st_dev, st.st_ino}; }

std::optional<std::string> real_path(const std::string& path) {
  char* real = ::realpath(path.c_str(), nullptr);
  if (!real) return std::nullopt;
  std::string out(real);
  std::free(real);
  return out;
}

bool is_temporary_name(std::string_view name, std::string_view base) {
  if (name.size() != base.size() + kTemporaryInfix.size() + 6) return false;
  if (!name.starts_with(base) || name.substr(base.size(), kTemporaryInfix.size()) != kTemporaryInfix) return false;
  for (char c : name.substr(base.size() + kTemporaryInfix.size())) {
    if (!g_ascii_isalnum(c)) return false;
  }
  return true;
}

// A hard link keeps the original under its new name until the new content has replaced it; where the
// file system has no hard links, the original is moved instead. Neither replaces an earlier copy.
Status keep_aside(const std::string& path, std::string& kept_as, std::string_view kind) {
  for (int n = 1; n <= 1000; ++n) {
    std::string name = path + ".unreadable-" + std::to_string(n);
    if (::linkat(AT_FDCWD, path.c_str(), AT_FDCWD, name.c_str(), 0) == 0) {
      kept_as = name;
      return success();
    }
    if (errno == EEXIST) continue;
    if (errno != EPERM && errno != EOPNOTSUPP && errno != EMLINK) break;
    if (::renameat2(AT_FDCWD, path.c_str(), AT_FDCWD, name.c_str(), RENAME_NOREPLACE) == 0) {
      kept_as = name;
      return success();
    }
    if (errno != EEXIST) break;
  }
  std::string reason = g_strerror(errno);
  return failure("cannot keep the unreadable " + std::string(kind) + ": " + reason);
}

}  // namespace

namespace {

Result<bool> os_failed(int err) { return Result<bool>::failure(g_strerror(err)); }

// `temp` (our new file, `ours`) takes the place of whatever is at `path`, and what it replaced goes to
// `check`. Swapping the two instead of renaming over the target keeps another program's file that took
// the path after the caller looked: it can be put back rather than lost.
Result<bool> replace_checked(const std::string& temp, const std::string& path, const FileIdentity& ours,
                             const ReplaceCheck& check, std::string_view kind) {
  if (::renameat2(AT_FDCWD, temp.c_str(), AT_FDCWD, path.c_str(), RENAME_EXCHANGE) == 0) {
    if (check.replaced(look_at_file(temp, kind))) {
      ::unlink(temp.c_str());
      return true;
    }
    // Put back. What comes back to `temp` is ours, unless yet another file took the path between the
    // two swaps: that newest one goes to the path, and the one it replaced goes.
    if (::renameat2(AT_FDCWD, temp.c_str(), AT_FDCWD, path.c_str(), RENAME_EXCHANGE) != 0) {
      // Theirs is left under the temporary name, where only the next start's clean-up would remove it.
      return os_failed(errno);
    }
    struct stat back {};
    if (::lstat(temp.c_str(), &back) == 0 && identity(back) != ours) {
      ::renameat2(AT_FDCWD, temp.c_str(), AT_FDCWD, path.c_str(), RENAME_EXCHANGE);
    }
    ::unlink(temp.c_str());
    return false;
  }
  int err = errno;
  if (err == ENOENT) {
    // Nothing there to swap with: it must still be nothing, and stays so until ours is in place.
    if (!check.replaced(FileState{})) {
      ::unlink(temp.c_str());
      return false;
    }
    if (::renameat2(AT_FDCWD, temp.c_str(), AT_FDCWD, path.c_str(), RENAME_NOREPLACE) == 0) return true;
    err = errno;
    ::unlink(temp.c_str());
    if (err == EEXIST) return false;
    return os_failed(err);
  }
  if (err == EINVAL || err == ENOSYS || err == EOPNOTSUPP) {
    // A file system without the swap: a last look just before the rename is the best left.
    if (!check.replaced(look_at_file(path, kind))) {
      ::unlink(temp.c_str());
      return false;
    }
    if (::rename(temp.c_str(), path.c_str()) == 0) return true;
    err = errno;
  }
  ::unlink(temp.c_str());
  return os_failed(err);
}

Result<bool> write_atomically(const std::string& path, std::string_view content,
                              const std::function<Status()>& before_replace, const ReplaceCheck* check,
                              std::string_view kind) {
  gchar* dir_c = g_path_get_dirname(path.c_str());
  std::string dir(dir_c);
  g_free(dir_c);
  if (g_mkdir_with_parents(dir.c_str(), 0777) != 0) return os_failed(errno);

  std::string temp = path + std::string(kTemporaryInfix) + "XXXXXX";
  int fd = g_mkstemp_full(temp.data(), O_WRONLY | O_CLOEXEC, 0666);
  if (fd < 0) return os_failed(errno);

  auto abandon = [&](int err) {
    if (fd >= 0) ::close(fd);
    ::unlink(temp.c_str());
    return os_failed(err);
  };
  struct stat target {};
  // The owner always gets to read and write: a copy of mode 000 would be unreadable again at every start.
  if (::lstat(path.c_str(), &target) == 0 && S_ISREG(target.st_mode)) {
    if (::fchmod(fd, (target.st_mode & 07777) | S_IRUSR | S_IWUSR) != 0) return abandon(errno);
  }
  if (!write_all(fd, content)) return abandon(errno);
  if (::fsync(fd) != 0) return abandon(errno);
  struct stat mine {};
  if (::fstat(fd, &mine) != 0) return abandon(errno);
  int rc = ::close(fd);
  fd = -1;
  if (rc != 0) return abandon(errno);
  if (before_replace) {
    auto ready = before_replace();
    if (!ready) {
      ::unlink(temp.c_str());
      return Result<bool>::failure(ready.error());
    }
  }
  bool replaced = true;
  if (check) {
    if (check->before) check->before();
    auto swapped = replace_checked(temp, path, identity(mine), *check, kind);
    if (!swapped) return swapped;
    replaced = *swapped;
  } else if (::rename(temp.c_str(), path.c_str()) != 0) {
    return abandon(errno);
  }
  auto synced = sync_directory(dir);
  if (!synced) return Result<bool>::failure(synced.error());
  return replaced;
}

}  // namespace

Status write_file_atomically(const std::string& path, std::string_view content,
                             const std::function<Status()>& before_replace) {
  auto written = write_atomically(path, content, before_replace, nullptr, {});
  if (!written) return failure(written.error());
  return success();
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

Result<std::string> read_regular_file(const std::string& path, std::string_view kind) {
  auto refuse = [kind](mode_t mode) {
    return Result<std::string>::failure("the " + std::string(kind) + " is " + describe_kind(mode) +
                                        ", not a regular file");
  };
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0) return Result<std::string>::failure(g_strerror(errno));
  if (!S_ISREG(st.st_mode)) return refuse(st.st_mode);
  // Should a FIFO take the file's place after the check, opening it still does not wait for a writer.
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
  if (fd < 0) return Result<std::string>::failure(g_strerror(errno));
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

void remove_stale_temporaries(const std::string& path) {
  gchar* dir_c = g_path_get_dirname(path.c_str());
  gchar* base_c = g_path_get_basename(path.c_str());
  std::string dir(dir_c), base(base_c);
  g_free(dir_c);
  g_free(base_c);
  GDir* listing = g_dir_open(dir.c_str(), 0, nullptr);
  if (!listing) return;
  while (const gchar* name = g_dir_read_name(listing)) {
    if (!is_temporary_name(name, base)) continue;
    std::string leftover = dir + "/" + name;
    struct stat st {};
    if (::lstat(leftover.c_str(), &st) == 0 && S_ISREG(st.st_mode)) ::unlink(leftover.c_str());
  }
  g_dir_close(listing);
}

bool FileState::operator==(const FileState& other) const {
  if (kind != other.kind) return false;
  switch (kind) {
    case Kind::Absent:
      return true;
    case Kind::Text:
      return text == other.text;
    case Kind::Unreadable:
      return problem == other.problem && identity == other.identity;
  }
  return false;
}

FileState look_at_file(const std::string& path, std::string_view kind) {
  FileState out;
  struct stat st {};
  if (::lstat(path.c_str(), &st) != 0) {
    int err = errno;
    out.kind = err == ENOENT || err == ENOTDIR ? FileState::Kind::Absent : FileState::Kind::Unreadable;
    out.problem = g_strerror(err);
    return out;
  }
  out.identity = identity(st);
  out.mode = st.st_mode;
  auto text = read_regular_file(path, kind);
  if (text) {
    out.kind = FileState::Kind::Text;
    out.text = std::move(*text);
  } else {
    out.kind = FileState::Kind::Unreadable;
    out.problem = text.error();
  }
  return out;
}

FoundFile read_safe_file(const std::string& path, std::string_view kind) {
  FoundFile out;
  struct stat st {};
  if (::lstat(path.c_str(), &st) == 0 && S_ISLNK(st.st_mode)) {
    if (auto target = real_path(path)) remove_stale_temporaries(*target);
  }
  remove_stale_temporaries(path);
  out.state = look_at_file(path, kind);
  switch (out.state.kind) {
    case FileState::Kind::Absent:
      // Nothing there is the first start.
      break;
    case FileState::Kind::Text:
      out.text = out.state.text;
      break;
    case FileState::Kind::Unreadable:
      // No access to the folder, a FIFO, a file of mode 000, a link to nothing: worth a word.
      out.problem = out.state.problem;
      break;
  }
  if (out.state.identity && (S_ISREG(out.state.mode) || S_ISLNK(out.state.mode))) out.identity = out.state.identity;
  return out;
}

namespace {

Result<bool> write_safe(const std::string& path, std::string_view content, std::optional<FileIdentity>& keep,
                        std::string& kept_as, std::string_view kind, const ReplaceCheck* check) {
  std::string target = path;
  bool keep_first = false;
  struct stat st {};
  if (::lstat(path.c_str(), &st) == 0) {
    if (keep && *keep == identity(st)) {
      keep_first = true;
    } else if (S_ISLNK(st.st_mode)) {
      auto real = real_path(path);
      struct stat to {};
      if (!real || ::stat(real->c_str(), &to) != 0) {
        std::string reason = g_strerror(errno);
        return Result<bool>::failure(path + " links to " + (real ? *real : "nothing") + ": " + reason);
      }
      if (!S_ISREG(to.st_mode)) {
        return Result<bool>::failure(path + " links to " + describe_kind(to.st_mode) + ", not a regular file");
      }
      target = *real;
    } else if (!S_ISREG(st.st_mode)) {
      return Result<bool>::failure(path + " is " + describe_kind(st.st_mode) + ", not a regular file");
    }
  }
  if (!keep_first) keep.reset();  // the unreadable original is gone already

  bool kept = false;
  auto written = write_atomically(
      target, content,
      [&]() -> Status {
        if (!keep_first) return success();
        auto status = keep_aside(path, kept_as, kind);
        kept = status.ok();
        return status;
      },
      check, kind);
  if (kept) keep.reset();
  return written;
}

}  // namespace

Status write_safe_file(const std::string& path, std::string_view content, std::optional<FileIdentity>& keep,
                       std::string& kept_as, std::string_view kind) {
  auto written = write_safe(path, content, keep, kept_as, kind, nullptr);
  if (!written) return failure(written.error());
  return success();
}

Result<bool> write_safe_file_checked(const std::string& path, std::string_view content,
                                     std::optional<FileIdentity>& keep, std::string& kept_as, std::string_view kind,
                                     const ReplaceCheck& check) {
  return write_safe(path, content, keep, kept_as, kind, &check);
}

}  // namespace vd::shell
