#pragma once

#include <sys/types.h>

#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "base/result.hpp"

// A file the program keeps for itself at a fixed path: read without ever opening anything but a regular
// file, replaced atomically, written through a link, and kept aside once when found unreadable. `kind`
// names the file in the texts that speak of it ("store file": "the store file is a FIFO, ...").
namespace vd::shell {

// What names the new content's temporary file: "<path>.saving-XXXXXX".
inline constexpr std::string_view kTemporaryInfix = ".saving-";

// One file system object; an unreadable file is kept aside only while it is still the one found.
struct FileIdentity {
  dev_t device;
  ino_t inode;
  bool operator==(const FileIdentity&) const = default;
};

// What is at a path as the owner reads it (links followed, nothing but a regular file opened): nothing,
// a content, or why it cannot be read. Two looks are the same when they found the same content, or the
// same unreadable file for the same reason; who wrote it and when does not matter.
struct FileState {
  enum class Kind { Absent, Text, Unreadable };
  Kind kind = Kind::Absent;
  std::string text;                      // Text: the whole content
  std::string problem;                   // Absent, Unreadable: the system's or the reader's text
  std::optional<FileIdentity> identity;  // what lstat found at the path: the file, or the link itself
  mode_t mode = 0;                       // the same object's mode
  bool operator==(const FileState& other) const;
};

// Reads the file at `path` as `read_regular_file` does, and says what is there.
FileState look_at_file(const std::string& path, std::string_view kind);

// What `read_safe_file` found at a path.
struct FoundFile {
  // The content; nullopt when nothing is there or it could not be read.
  std::optional<std::string> text;
  // Why it could not be read; nullopt when it was read or nothing is there at all.
  std::optional<std::string> problem;
  // The regular file or link that was there: what a write keeps aside should the caller find it
  // unreadable. A FIFO or a folder has none; writes are refused while it is there.
  std::optional<FileIdentity> identity;
  // All of the above, to tell a later look whether the file is still the one read here.
  FileState state;
};

// Reads the file at `path` and removes the temporary files that interrupted writes left beside it or
// beside a link's target.
FoundFile read_safe_file(const std::string& path, std::string_view kind);

// Writes `content` as the file at `path`. A link to a regular file is written through: its target is
// replaced, the temporary file beside it. What `keep` names is first kept aside as
// "<path>.unreadable-N", never over an earlier copy (the name goes to `kept_as`), and `keep` is cleared
// once nothing is left to keep. Anything but a regular file or a link to one is refused.
Status write_safe_file(const std::string& path, std::string_view content, std::optional<FileIdentity>& keep,
                       std::string& kept_as, std::string_view kind);

// What a checked write does around the moment its content takes the path.
struct ReplaceCheck {
  // Runs once the new content is on disk, just before it replaces the file: where tests put another
  // program's write.
  std::function<void()> before;
  // Whether what the write replaced is what the caller looked at before it wrote. When not, that file
  // is put back in place and the write counts as not done.
  std::function<bool(const FileState& replaced)> replaced;
};

// As `write_safe_file`, for a file that other programs write too: the new content is swapped in, and
// what it replaced is handed to `check`. True when written; false when another program's file had
// taken the path meanwhile, which is then left there (the caller reads it and tries again).
Result<bool> write_safe_file_checked(const std::string& path, std::string_view content,
                                     std::optional<FileIdentity>& keep, std::string& kept_as, std::string_view kind,
                                     const ReplaceCheck& check);

// Replaces the file at `path` with `content` so that a reader, even after a crash, finds either the old
// or the new content: missing directories are made (0777 less the umask), the content goes into a new
// file beside the target (0666 less the umask, or the target's own permissions with the owner's read and
// write added), is flushed to disk and renamed over the target, and the directory is flushed.
// `before_replace` runs once the new content is safely on disk; its failure abandons the write. Errors
// are the system's text ("Not a directory").
Status write_file_atomically(const std::string& path, std::string_view content,
                             const std::function<Status()>& before_replace = {});

// The whole of a regular file (following links), or the system's text for the failure. Anything else
// is refused without being opened, so a FIFO or a device cannot block the reader.
Result<std::string> read_regular_file(const std::string& path, std::string_view kind);

// Removes "<path>.saving-XXXXXX" files (the atomic write's temporaries) beside `path`, and nothing else.
void remove_stale_temporaries(const std::string& path);

// "a FIFO", "a directory", ... for a file mode.
std::string describe_kind(mode_t mode);

}  // namespace vd::shell
