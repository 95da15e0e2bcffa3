/*
 * Helpers for tests that touch real files: a temporary folder that removes itself, whole-file
 * reading and writing, a snapshot of a directory tree, and a guard that makes file permissions
 * count even for root. The folder and the guard both work by scope, undoing in the destructor what
 * the constructor did.
 */
#pragma once

#include <glib.h>
#include <linux/capability.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <sstream>
#include <stdexcept>
#include <string>

namespace vd::test {

// A fresh directory under the system's temporary directory, removed with everything in it.
class TempDir {
 public:
  TempDir() {
    GError* error = nullptr;
    gchar* dir = g_dir_make_tmp("vd-test-XXXXXX", &error);
    if (!dir) {
      std::string message = error->message;
      g_error_free(error);
      throw std::runtime_error(message);
    }
    path_ = dir;
    g_free(dir);
  }
  ~TempDir() {
    // The overload with an error code is used because an exception leaving a destructor would end
    // the program.
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
  }
  // A copy would hold the same path, and whichever object died first would delete the directory
  // under the other.
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;

  const std::string& path() const { return path_; }
  std::string operator/(const std::string& name) const { return path_ + "/" + name; }

 private:
  std::string path_;
};

// Returns nullopt if the file cannot be opened, which differs from an empty file's empty string.
inline std::optional<std::string> read_file(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return std::nullopt;
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

inline void write_file(const std::string& path, const std::string& content) {
  // The temporary stream is destroyed at the end of the statement, which flushes and closes the
  // file before the function returns.
  std::ofstream(path, std::ios::binary | std::ios::trunc) << content;
}

// Every file, link, FIFO and folder below `root`: "file <content>", "link <target>", "fifo", "dir".
inline std::map<std::string, std::string> listing(const std::string& root) {
  std::map<std::string, std::string> out;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(root)) {
    std::string name = entry.path().lexically_relative(root).string();
    // Looks at the entry itself, not at a link's target, so links are listed as links. Only
    // regular files are read below; opening a FIFO could block.
    auto status = entry.symlink_status();
    if (std::filesystem::is_symlink(status)) {
      out[name] = "link " + std::filesystem::read_symlink(entry.path()).string();
    } else if (std::filesystem::is_regular_file(status)) {
      out[name] = "file " + read_file(entry.path()).value_or("(unreadable)");
    } else if (std::filesystem::is_fifo(status)) {
      out[name] = "fifo";
    } else if (std::filesystem::is_directory(status)) {
      out[name] = "dir";
    } else {
      out[name] = "other";
    }
  }
  return out;
}

// Takes from this thread what lets root read a file of mode 000, and gives it back when done.
class WithoutFileAccessOverride {
 public:
  WithoutFileAccessOverride() {
    if (syscall(SYS_capget, &header_, saved_) != 0) return;
    // Version 3 of the interface spreads the capabilities over two 32-bit words. Both bits cleared
    // here, numbers 1 and 2, lie in the first. Only the effective set shrinks; the permitted set
    // stays, which is what allows the destructor to raise them again.
    __user_cap_data_struct reduced[2] = {saved_[0], saved_[1]};
    reduced[0].effective &= ~((1u << CAP_DAC_OVERRIDE) | (1u << CAP_DAC_READ_SEARCH));
    active_ = syscall(SYS_capset, &header_, reduced) == 0;
  }
  ~WithoutFileAccessOverride() {
    if (active_) syscall(SYS_capset, &header_, saved_);
  }

 private:
  // Pid 0 means the calling thread, so the guard must be destroyed on the thread that created it.
  __user_cap_header_struct header_{_LINUX_CAPABILITY_VERSION_3, 0};
  __user_cap_data_struct saved_[2]{};
  bool active_ = false;
};

}  // namespace vd::test
