#pragma once

#include <functional>
#include <string>
#include <string_view>

#include <sys/types.h>

#include "base/result.hpp"

namespace vd::store {

// What names the new content's temporary file: "<path>.saving-XXXXXX".
inline constexpr std::string_view kTemporaryInfix = ".saving-";

// Replaces the file at `path` with `content` so that a reader, even after a crash, finds either the old
// or the new content: missing directories are made (0777 less the umask), the content goes into a new
// file beside the target (0666 less the umask, or the target's own permissions), is flushed to disk and
// renamed over the target, and the directory is flushed. `before_replace` runs once the new content is
// safely on disk; its failure abandons the write. Errors are the system's text ("Not a directory").
Status write_file_atomically(const std::string& path, std::string_view content,
                             const std::function<Status()>& before_replace = {});

// The whole of a regular file (following links), or the system's text for the failure. Anything else
// is refused without being opened, so a FIFO or a device cannot block the reader.
Result<std::string> read_regular_file(const std::string& path);

// "a FIFO", "a directory", ... for a file mode.
std::string describe_kind(mode_t mode);

}  // namespace vd::store
