#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "base/result.hpp"
#include "store/store_format.hpp"
#include "sys/safe_file.hpp"

namespace vd::store {

// How the texts about the file name it: "the store file is a FIFO, not a regular file".
inline constexpr std::string_view kStoreFileKind = "store file";

// What opening a store found at its path.
struct OpenedFile {
  Entries entries;
  // Why the file could not be read as a store; nullopt when it was read or is not there at all.
  std::optional<std::string> problem;
  // The unreadable file or link that the first write keeps aside before replacing it.
  std::optional<shell::FileIdentity> keep;
  // What was there, for telling later whether another program has changed it.
  shell::FileState found;
};

// Reads the store file at `path`, never opening anything but a regular file (so a FIFO cannot block),
// and removes the temporary files that interrupted writes left beside it or beside a link's target.
OpenedFile open_store_file(const std::string& path);

// Looks at the store file at `path` as opening it does, without removing anything.
inline shell::FileState look_at_store_file(const std::string& path) {
  return shell::look_at_file(path, kStoreFileKind);
}

}  // namespace vd::store
