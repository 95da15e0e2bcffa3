/*
 * Reads whole files and replaces them through a temporary file, so that a reader meets either the
 * old content or the new. read_safe_file first clears leftover temporaries, then returns the text
 * or a problem, along with the identity of what stands at the path. write_safe_file takes such an
 * identity in `keep`: while the path still matches it, the original is put under another name
 * before the new content takes its place. A symbolic link that is not to be kept is written
 * through to its target.
 */
#include "shell/safe_file.hpp"

#include <cerrno>
#include <cstdlib>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <glib.h>
#include <glib/gstdio.h>

namespace vd::shell {

namespace {

Status os_failure(int err) { return failure(g_strerror(err)); }

// write may take only part of the content: if 6 of 10 bytes go out, the remaining 4 are tried
// next. On false, errno still tells the caller why.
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

// The rename changes the directory, not the file, so flushing the file alone does not make the new
// name last through a power cut.
Status sync_directory(const std::string& dir) {
  int fd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return os_failure(errno);
  int rc = ::fsync(fd);
  // Taken before close, which may set errno itself.
  int err = errno;
  ::close(fd);
  // Some file systems cannot flush a directory; the rename itself has still happened.
  if (rc != 0 && err != EINVAL && err != ENOTSUP) return os_failure(err);
  return success();
}

// Device and inode together name one file on the running system. A file renamed over the path
// brings another inode and no longer matches; one edited in place still does.
FileIdentity identity(const struct stat& st) { return {st.st_dev, st.st_ino}; }

std::optional<std::string> real_path(const std::string& path) {
  char* real = ::realpath(path.c_str(), nullptr);
  if (!real) return std::nullopt;
  std::string out(real);
  std::free(real);
  return out;
}

// The 6 is the length of the "XXXXXX" that write_file_atomically appends to its template. The
// length test comes first so that the substr calls stay in range, and the exact base spares the
// temporaries of other files in the folder.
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
  // Takes the first free number: with -1 and -2 present, the original goes to -3. When all 1000
  // are taken, the last EEXIST becomes the reason.
  for (int n = 1; n <= 1000; ++n) {
    std::string name = path + ".unreadable-" + std::to_string(n);
    if (::linkat(AT_FDCWD, path.c_str(), AT_FDCWD, name.c_str(), 0) == 0) {
      kept_as = name;
      return success();
    }
    if (errno == EEXIST) continue;
    // These three mean that no hard link can be made here, so a move is tried. Any other error
    // would stop the move as well or needs reporting, and ends the search.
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

// before_replace runs when the temporary is complete and closed, just before the rename. If it
// fails, the temporary is removed and the content at the path is not replaced.
Status write_file_atomically(const std::string& path, std::string_view content,
                             const std::function<Status()>& before_replace) {
  gchar* dir_c = g_path_get_dirname(path.c_str());
  std::string dir(dir_c);
  g_free(dir_c);
  if (g_mkdir_with_parents(dir.c_str(), 0777) != 0) return os_failure(errno);

  // The temporary lies in the target's own folder because rename cannot cross file systems.
  // g_mkstemp_full writes the chosen letters into this string, so `temp` then holds the real name.
  std::string temp = path + std::string(kTemporaryInfix) + "XXXXXX";
  int fd = g_mkstemp_full(temp.data(), O_WRONLY | O_CLOEXEC, 0666);
  if (fd < 0) return os_failure(errno);

  // The error arrives as a value, read before close and unlink can change errno. An fd of -1 means
  // that it is closed already.
  auto abandon = [&](int err) {
    if (fd >= 0) ::close(fd);
    ::unlink(temp.c_str());
    return os_failure(err);
  };
  struct stat target {};
  // The owner always gets to read and write: a copy of mode 000 would be unreadable again at every start.
  if (::lstat(path.c_str(), &target) == 0 && S_ISREG(target.st_mode)) {
    // fchmod ignores the umask, so a mode of 0664 carries over whole, while 0440 becomes 0640.
    // Without an earlier file, the new one keeps 0666 less the umask.
    if (::fchmod(fd, (target.st_mode & 07777) | S_IRUSR | S_IWUSR) != 0) return abandon(errno);
  }
  if (!write_all(fd, content)) return abandon(errno);
  // The content must be on disk before the rename, or a power cut could leave the new name on an
  // empty or partial file.
  if (::fsync(fd) != 0) return abandon(errno);
  int rc = ::close(fd);
  // Cleared even when close fails, so that abandon does not close the same number twice.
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
  // A failure from here on is reported although the new content is already in place.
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

// stat follows links, so a link to a regular file is read like the file itself. An empty file is a
// success with empty text.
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
  // Asks about the file actually opened, which may not be the one that stat saw.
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

// A temporary is left over when the process ends between its creation and the rename. A folder
// that cannot be listed is passed over without a word.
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

FoundFile read_safe_file(const std::string& path, std::string_view kind) {
  FoundFile out;
  struct stat st {};
  if (::lstat(path.c_str(), &st) != 0) {
    // Nothing there is the first start; anything else (no access to the folder) is worth a word.
    if (errno != ENOENT && errno != ENOTDIR) out.problem = g_strerror(errno);
    remove_stale_temporaries(path);
    return out;
  }
  remove_stale_temporaries(path);
  // Writes through a link put their temporaries beside its target, so that folder needs clearing
  // too.
  if (S_ISLNK(st.st_mode)) {
    if (auto target = real_path(path)) remove_stale_temporaries(*target);
  }
  // The identity comes from lstat, so for a link it is the link's own, as write_safe_file compares
  // it. It is set whether or not the reading below succeeds.
  if (S_ISREG(st.st_mode) || S_ISLNK(st.st_mode)) out.identity = identity(st);
  auto text = read_regular_file(path, kind);
  if (text) {
    out.text = std::move(*text);
  } else {
    out.problem = text.error();
  }
  return out;
}

Status write_safe_file(const std::string& path, std::string_view content, std::optional<FileIdentity>& keep,
                       std::string& kept_as, std::string_view kind) {
  std::string target = path;
  bool keep_first = false;
  struct stat st {};
  if (::lstat(path.c_str(), &st) == 0) {
    // Here the target stays the path itself: even a link is kept aside and replaced by a file, as
    // linkat without flags links the link and not what it points to.
    if (keep && *keep == identity(st)) {
      keep_first = true;
    } else if (S_ISLNK(st.st_mode)) {
      auto real = real_path(path);
      struct stat to {};
      if (!real || ::stat(real->c_str(), &to) != 0) {
        std::string reason = g_strerror(errno);
        return failure(path + " links to " + (real ? *real : "nothing") + ": " + reason);
      }
      if (!S_ISREG(to.st_mode)) {
        return failure(path + " links to " + describe_kind(to.st_mode) + ", not a regular file");
      }
      // Renaming over the path would replace the link with a file; writing to its target leaves
      // the link standing.
      target = *real;
    } else if (!S_ISREG(st.st_mode)) {
      return failure(path + " is " + describe_kind(st.st_mode) + ", not a regular file");
    }
  }
  if (!keep_first) keep.reset();  // the unreadable original is gone already

  bool kept = false;
  auto written = write_file_atomically(target, content, [&]() -> Status {
    if (!keep_first) return success();
    auto status = keep_aside(path, kept_as, kind);
    kept = status.ok();
    return status;
  });
  // Cleared once the original has its new name, even if the rename then failed, so a repeated
  // write does not keep it twice. If keeping failed, `keep` stays set and the next write tries
  // again.
  if (kept) keep.reset();
  return written;
}

}  // namespace vd::shell
