#include "store/store_disk.hpp"

#include <cerrno>
#include <cstdio>
#include <cstdlib>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <glib.h>

#include "store/store_file.hpp"

namespace vd::store {

namespace {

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
Status keep_aside(const std::string& path, std::string& kept_as) {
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
  return failure(std::string("cannot keep the unreadable store file: ") + g_strerror(errno));
}

}  // namespace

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

OpenedFile open_store_file(const std::string& path) {
  OpenedFile out;
  struct stat st {};
  if (::lstat(path.c_str(), &st) != 0) {
    // Nothing there is the first start; anything else (no access to the folder) is worth a word.
    if (errno != ENOENT && errno != ENOTDIR) out.problem = g_strerror(errno);
    remove_stale_temporaries(path);
    return out;
  }
  remove_stale_temporaries(path);
  if (S_ISLNK(st.st_mode)) {
    if (auto target = real_path(path)) remove_stale_temporaries(*target);
  }
  auto text = read_regular_file(path);
  if (text) {
    auto entries = decode_store(*text);
    if (entries) {
      out.entries = std::move(*entries);
      return out;
    }
    out.problem = entries.error();
  } else {
    out.problem = text.error();
  }
  // A FIFO or a folder is left alone: writes are refused while it is there.
  if (S_ISREG(st.st_mode) || S_ISLNK(st.st_mode)) out.keep = identity(st);
  return out;
}

Status write_store_file(const std::string& path, std::string_view content, std::optional<FileIdentity>& keep,
                        std::string& kept_as) {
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
        return failure(path + " links to " + (real ? *real : "nothing") + ": " + reason);
      }
      if (!S_ISREG(to.st_mode)) return failure(path + " links to " + describe_kind(to.st_mode) + ", not a regular file");
      target = *real;
    } else if (!S_ISREG(st.st_mode)) {
      return failure(path + " is " + describe_kind(st.st_mode) + ", not a regular file");
    }
  }
  if (!keep_first) keep.reset();  // the unreadable original is gone already

  bool kept = false;
  auto written = write_file_atomically(target, content, [&]() -> Status {
    if (!keep_first) return success();
    auto status = keep_aside(path, kept_as);
    kept = status.ok();
    return status;
  });
  if (kept) keep.reset();
  return written;
}

}  // namespace vd::store
