#pragma once

#include <optional>
#include <string>
#include <string_view>

#include <sys/types.h>

#include "base/result.hpp"
#include "store/store_format.hpp"

namespace vd::store {

// One file system object; an unreadable file is kept aside only while it is still the one found at open.
struct FileIdentity {
  dev_t device;
  ino_t inode;
  bool operator==(const FileIdentity&) const = default;
};

// What opening a store found at its path.
struct OpenedFile {
  Entries entries;
  // Why the file could not be read as a store; nullopt when it was read or is not there at all.
  std::optional<std::string> problem;
  // The unreadable file or link that the first write keeps aside before replacing it.
  std::optional<FileIdentity> keep;
};

// Reads the store file at `path`, never opening anything but a regular file (so a FIFO cannot block),
// and removes the temporary files that interrupted writes left beside it or beside a link's target.
OpenedFile open_store_file(const std::string& path);

// Writes `content` as the store file at `path`. A link to a regular file is written through: its target
// is replaced, the temporary file beside it. What `keep` names is first kept aside as
// "<path>.unreadable-N", never over an earlier copy (the name goes to `kept_as`), and `keep` is cleared
// once nothing is left to keep. Anything but a regular file or a link to one is refused.
Status write_store_file(const std::string& path, std::string_view content, std::optional<FileIdentity>& keep,
                        std::string& kept_as);

// Removes "<path>.saving-XXXXXX" files (the atomic write's temporaries) beside `path`, and nothing else.
void remove_stale_temporaries(const std::string& path);

}  // namespace vd::store
