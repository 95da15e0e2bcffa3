#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "base/result.hpp"
#include "shell/safe_file.hpp"
#include "store/store_format.hpp"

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
};

// Reads the store file at `path`, never opening anything but a regular file (so a FIFO cannot block),
// and removes the temporary files that interrupted writes left beside it or beside a link's target.
OpenedFile open_store_file(const std::string& path);

// The entries of the store file at `path`, or why it cannot be read as a store.
Result<Entries> read_store_file(const std::string& path);

}  // namespace vd::store
