#pragma once

#include <string>
#include <string_view>

#include "base/result.hpp"

namespace vd::store {

// Replaces the file at `path` with `content` so that a reader, even after a crash, finds either the old
// or the new content: missing directories are made (0777 less the umask), the content goes into a new
// file beside the target (0666 less the umask, or the target's own permissions), is flushed to disk and
// renamed over the target, and the directory is flushed. Errors are the system's text ("Not a directory").
Status write_file_atomically(const std::string& path, std::string_view content);

// The whole file, or the system's text for the failure.
Result<std::string> read_whole_file(const std::string& path);

}  // namespace vd::store
