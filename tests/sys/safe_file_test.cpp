#include "sys/safe_file.hpp"

#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <string>

#include "support/temp_dir.hpp"

namespace vd::shell::test {
namespace {

namespace fs = std::filesystem;
using vd::test::listing;
using vd::test::read_file;
using vd::test::TempDir;
using vd::test::WithoutFileAccessOverride;
using vd::test::write_file;

constexpr std::string_view kKind = "state file";

// What is put at the path before a read or a write.
struct Odd {
  const char* what;
  std::function<void(const std::string& path)> make;
  std::optional<std::string> text;  // what a read gets, or nullopt when refused
  const char* problem;              // the refusal's text, or empty
};

const Odd kOdd[] = {
    {"a regular file", [](const std::string& p) { write_file(p, "{}"); }, "{}", ""},
    {"a link to a regular file",
     [](const std::string& p) {
       write_file(p + ".target", "{\"a\": 1}");
       fs::create_symlink(fs::path(p).filename().string() + ".target", p);
     },
     "{\"a\": 1}", ""},
    {"a FIFO", [](const std::string& p) { ASSERT_EQ(mkfifo(p.c_str(), 0600), 0); }, std::nullopt,
     "the state file is a FIFO, not a regular file"},
    {"a directory", [](const std::string& p) { fs::create_directory(p); }, std::nullopt,
     "the state file is a directory, not a regular file"},
    {"a link to a FIFO",
     [](const std::string& p) {
       ASSERT_EQ(mkfifo((p + ".fifo").c_str(), 0600), 0);
       fs::create_symlink(p + ".fifo", p);
     },
     std::nullopt, "the state file is a FIFO, not a regular file"},
    {"a socket",
     [](const std::string& p) {
       const int fd = socket(AF_UNIX, SOCK_STREAM, 0);
       sockaddr_un address{};
       address.sun_family = AF_UNIX;
       p.copy(address.sun_path, sizeof address.sun_path - 1);
       ASSERT_EQ(bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
       close(fd);
     },
     std::nullopt, "the state file is a socket, not a regular file"},
    {"a dangling link", [](const std::string& p) { fs::create_symlink(p + ".gone", p); }, std::nullopt,
     "No such file or directory"},
    {"nothing", [](const std::string&) {}, std::nullopt, "No such file or directory"},
};

// Nothing but a regular file is ever opened: a FIFO or a socket cannot block the reader.
TEST(SafeFile, ReadsOnlyARegularFileOrALinkToOne) {
  for (const auto& odd : kOdd) {
    SCOPED_TRACE(odd.what);
    TempDir dir;
    const std::string path = dir / "state.json";
    odd.make(path);
    auto read = read_regular_file(path, kKind);
    ASSERT_EQ(read.ok(), odd.text.has_value()) << (read.ok() ? *read : read.error());
    if (read.ok()) {
      EXPECT_EQ(*read, *odd.text);
    } else {
      EXPECT_EQ(read.error(), odd.problem);
    }
  }
}

// A write replaces a regular file, writes through a link to its target, and refuses anything else,
// which it leaves where it is.
TEST(SafeFile, WritesARegularFileThroughALinkAndNothingElse) {
  for (const auto& odd : kOdd) {
    SCOPED_TRACE(odd.what);
    TempDir dir;
    const std::string path = dir / "state.json";
    odd.make(path);
    const auto before = listing(dir.path());
    std::optional<FileIdentity> keep;
    std::string kept_as;
    const Status written = write_safe_file(path, "{\"b\": 2}", keep, kept_as, kKind);
    const bool writable = odd.text.has_value() || std::string(odd.what) == "nothing";
    EXPECT_EQ(written.ok(), writable) << (written.ok() ? "" : written.error());
    if (!writable) {
      EXPECT_EQ(listing(dir.path()), before) << "left where it is";
      continue;
    }
    EXPECT_EQ(read_file(path), "{\"b\": 2}");
    if (std::string(odd.what) == "a link to a regular file") {
      EXPECT_TRUE(fs::is_symlink(path)) << "the link stays a link";
      EXPECT_EQ(read_file(path + ".target"), "{\"b\": 2}");
    }
    EXPECT_TRUE(kept_as.empty());
  }
}

// An unreadable file is kept aside once, never over an earlier copy, and only while it is still the one
// found: a file that took its place since is not kept in its name.
TEST(SafeFile, AnUnreadableFileIsKeptAsideOnceAndNeverOverAnEarlierCopy) {
  TempDir dir;
  const std::string path = dir / "state.json";
  write_file(path + ".unreadable-1", "an earlier copy");
  write_file(path, "{ broken");
  std::optional<FileIdentity> keep = read_safe_file(path, kKind).identity;
  ASSERT_TRUE(keep.has_value());
  std::string kept_as;
  ASSERT_TRUE(write_safe_file(path, "{}", keep, kept_as, kKind).ok());
  EXPECT_EQ(kept_as, path + ".unreadable-2");
  EXPECT_FALSE(keep.has_value()) << "nothing is left to keep";
  EXPECT_EQ(read_file(path + ".unreadable-1"), "an earlier copy");
  EXPECT_EQ(read_file(path + ".unreadable-2"), "{ broken");
  EXPECT_EQ(read_file(path), "{}");

  // Replaced by another program before the first write: that file is not the one found unreadable.
  write_file(path, "{ broken again");
  keep = read_safe_file(path, kKind).identity;
  write_file(path + ".incoming", "{\"theirs\": 1}");
  fs::rename(path + ".incoming", path);
  kept_as.clear();
  ASSERT_TRUE(write_safe_file(path, "{}", keep, kept_as, kKind).ok());
  EXPECT_TRUE(kept_as.empty());
  EXPECT_FALSE(fs::exists(path + ".unreadable-3"));
}

// What a read and two writes make of each file an operator or a broken disk may leave, as the program's
// files use them: the read's file is kept aside when it could not be read, and the second write finds
// the first one's file, so nothing more is kept.
TEST(SafeFile, WhatAReadAndTwoWritesMakeOfEachFile) {
  using Listing = std::map<std::string, std::string>;
  const struct {
    const char* what;
    std::function<void(const std::string& dir)> make;  // puts something at dir/state.json
    std::string problem;                               // the read's, or empty when read
    std::string refused;                               // the writes', after the path; empty when written
    Listing after;                                     // the folder after the writes
  } cases[] = {
      {"mode 000",
       [](const std::string& dir) {
         write_file(dir + "/state.json", "{\"a\": 1}");
         chmod((dir + "/state.json").c_str(), 0);
       },
       "Permission denied",
       "",
       {{"state.json", "file new"}, {"state.json.unreadable-1", "file {\"a\": 1}"}}},
      {"an earlier kept copy",
       [](const std::string& dir) {
         write_file(dir + "/state.json", "{\"a\": 1}");
         chmod((dir + "/state.json").c_str(), 0);
         write_file(dir + "/state.json.unreadable-1", "earlier");
       },
       "Permission denied",
       "",
       {{"state.json", "file new"},
        {"state.json.unreadable-1", "file earlier"},
        {"state.json.unreadable-2", "file {\"a\": 1}"}}},
      {"a link to a file of another program",
       [](const std::string& dir) {
         fs::create_directory(dir + "/managed");
         write_file(dir + "/managed/settings.json", "{}");
         fs::create_symlink("managed/settings.json", dir + "/state.json");
       },
       "",
       "",
       {{"state.json", "link managed/settings.json"}, {"managed", "dir"}, {"managed/settings.json", "file new"}}},
      {"a link to nothing",
       [](const std::string& dir) { fs::create_symlink("gone.json", dir + "/state.json"); },
       "No such file or directory",
       "",
       {{"state.json", "file new"}, {"state.json.unreadable-1", "link gone.json"}}},
      {"a FIFO",
       [](const std::string& dir) { ASSERT_EQ(mkfifo((dir + "/state.json").c_str(), 0600), 0); },
       "the state file is a FIFO, not a regular file",
       " is a FIFO, not a regular file",
       {{"state.json", "fifo"}}},
      {"a directory",
       [](const std::string& dir) { fs::create_directory(dir + "/state.json"); },
       "the state file is a directory, not a regular file",
       " is a directory, not a regular file",
       {{"state.json", "dir"}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    TempDir dir;
    const std::string path = dir / "state.json";
    c.make(dir.path());
    const auto before = listing(dir.path());
    FoundFile found;
    {
      WithoutFileAccessOverride as_a_user;
      found = read_safe_file(path, kKind);
    }
    EXPECT_EQ(found.problem.value_or(""), c.problem);
    EXPECT_EQ(listing(dir.path()), before) << "reading changed the folder";
    std::optional<FileIdentity> keep = found.problem ? found.identity : std::nullopt;
    for (int round = 1; round <= 2; ++round) {
      SCOPED_TRACE("write " + std::to_string(round));
      std::string kept_as;
      Status written = success();
      {
        WithoutFileAccessOverride as_a_user;
        written = write_safe_file(path, "new", keep, kept_as, kKind);
      }
      EXPECT_EQ(written.ok() ? "" : written.error(), c.refused.empty() ? "" : path + c.refused);
      EXPECT_EQ(listing(dir.path()), c.after);
    }
  }
}

// An interrupted write leaves its temporary file beside the target; the next read removes it, and only
// it, beside the file and beside a link's target.
TEST(SafeFile, AReadRemovesWhatInterruptedWritesLeft) {
  TempDir dir;
  fs::create_directory(dir / "real");
  const std::string target = dir / "real/state.json";
  const std::string link = dir / "state.json";
  write_file(target, "{}");
  fs::create_symlink(target, link);
  write_file(link + std::string(kTemporaryInfix) + "AbC123", "half");
  write_file(target + std::string(kTemporaryInfix) + "XyZ789", "half");
  write_file(dir / "state.json.saving", "not ours: no suffix");
  write_file(dir / "other.json.saving-AbC123", "not ours: another file");
  EXPECT_EQ(read_safe_file(link, kKind).text, "{}");
  EXPECT_EQ(listing(dir.path()), (std::map<std::string, std::string>{
                                     {"other.json.saving-AbC123", "file not ours: another file"},
                                     {"real", "dir"},
                                     {"real/state.json", "file {}"},
                                     {"state.json", "link " + target},
                                     {"state.json.saving", "file not ours: no suffix"},
                                 }));
}

// The content is flushed before it replaces the old file; a step before the rename that fails leaves
// the old content and no temporary file, and missing folders are made.
TEST(SafeFile, AnAtomicWriteReplacesWholeOrNotAtAll) {
  TempDir dir;
  const std::string path = dir / "a/b/state.json";
  ASSERT_TRUE(write_file_atomically(path, "first").ok());
  EXPECT_EQ(read_file(path), "first");
  const Status abandoned = write_file_atomically(path, "second", [] { return failure("the check said no"); });
  EXPECT_FALSE(abandoned.ok());
  EXPECT_EQ(read_file(path), "first");
  EXPECT_EQ(listing(dir / "a/b"), (std::map<std::string, std::string>{{"state.json", "file first"}}));
  write_file(dir / "blocker", "");
  EXPECT_EQ(write_file_atomically(dir / "blocker/state.json", "x").error(), "Not a directory");
}

}  // namespace
}  // namespace vd::shell::test
