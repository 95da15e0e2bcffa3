// The window state file against what an operator, a broken disk or an earlier crash may leave at its path.
#include "display/window_state.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "base/json.hpp"
#include "support/temp_dir.hpp"

namespace vd::test {
namespace {

namespace fs = std::filesystem;
using shell::WindowState;

const WindowState kSaved{1024, 768, true, false};
const Json kSavedEntry = {{"width", 1024}, {"height", 768}, {"maximized", true}, {"fullscreen", false}};
const Json kSideEntry = {{"width", 640}, {"height", 480}, {"maximized", false}, {"fullscreen", true}};
const std::string kSide = Json{{"side", kSideEntry}}.dump();

// The file as written: indented, so that an operator can read and edit it.
std::string file_of(const Json& json) { return "file " + json.dump(2) + "\n"; }

struct Case {
  std::string name;
  std::function<void(const std::string& dir)> prepare;  // puts something at dir/window-state.json
  std::optional<WindowState> read;                      // what is read for "main"
  std::optional<std::string> ignored;                   // the reason on standard error
  std::optional<std::string> write_error;               // after the path; else the write of kSaved succeeds
  std::map<std::string, std::string> after_write;       // the folder after that write
};

// What the safe files make of odd files (kept copies, links to nothing, folders, rights) is tested with
// them; here, what the window state adds: its entries, its words, and the other windows a link holds.
std::vector<Case> cases() {
  auto file = [](std::string content) {
    return [content](const std::string& dir) { write_file(dir + "/window-state.json", content); };
  };
  const Json saved = {{"main", kSavedEntry}};
  const std::map<std::string, std::string> only_saved = {{"window-state.json", file_of(saved)}};
  auto kept = [&](std::string original) {
    return std::map<std::string, std::string>{{"window-state.json", file_of(saved)},
                                              {"window-state.json.unreadable-1", "file " + original}};
  };
  const std::string deep = "{\"side\": " + std::string(16, '[') + std::string(16, ']') + "}";
  return {
      {"no file", [](const std::string&) {}, {}, {}, {}, only_saved},
      {"broken JSON", file(R"({"main": garbage)"), {}, "not a JSON object", {}, kept(R"({"main": garbage)")},
      {"a JSON array", file(R"([{"width": 800}])"), {}, "not a JSON object", {}, kept(R"([{"width": 800}])")},
      {"empty", file(""), {}, "not a JSON object", {}, kept("")},
      {"nested too deep", file(deep), {}, "nests deeper than 16 levels", {}, kept(deep)},
      {"only other windows",
       file(kSide),
       {},
       {},
       {},
       {{"window-state.json", file_of({{"main", kSavedEntry}, {"side", kSideEntry}})}}},
      {"an entry of its own",
       file(Json{{"main", kSideEntry}}.dump()),
       WindowState{640, 480, false, true},
       {},
       {},
       only_saved},
      {"an entry without a size, beside another window's",
       file(Json{{"main", {{"width", 0}, {"height", 0}, {"maximized", false}, {"fullscreen", false}}},
                 {"side", kSideEntry}}
                .dump()),
       {},
       "no size",
       {},
       {{"window-state.json", file_of({{"main", kSavedEntry}, {"side", kSideEntry}})}}},
      {"link to a file of other windows",
       [](const std::string& dir) {
         fs::create_directory(dir + "/managed");
         write_file(dir + "/managed/windows.json", kSide);
         fs::create_symlink("managed/windows.json", dir + "/window-state.json");
       },
       {},
       {},
       {},
       {{"window-state.json", "link managed/windows.json"},
        {"managed", "dir"},
        {"managed/windows.json", file_of({{"main", kSavedEntry}, {"side", kSideEntry}})}}},
      {"FIFO",
       [](const std::string& dir) { mkfifo((dir + "/window-state.json").c_str(), 0600); },
       {},
       "the window state file is a FIFO, not a regular file",
       " is a FIFO, not a regular file",
       {{"window-state.json", "fifo"}}},
  };
}

// What `run` returns when run without root's access to every file; the folder is still listed as root.
template <class Run>
auto as_a_user(Run run) {
  WithoutFileAccessOverride guard;
  return run();
}

TEST(WindowStateFile, WhatReadingAndTwoWritesMakeOfEachFile) {
  for (const auto& c : cases()) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    const std::string file = dir / "window-state.json";
    c.prepare(dir.path());
    auto before = listing(dir.path());

    testing::internal::CaptureStderr();
    auto read = as_a_user([&] { return shell::read_window_state(file, "main"); });
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              c.ignored ? "window state " + file + " ignored: " + *c.ignored + "\n" : "");
    EXPECT_EQ(read, c.read);
    EXPECT_EQ(listing(dir.path()), before) << "reading changed the folder";

    // The second write finds the first one's file: nothing more is kept aside.
    for (int round = 1; round <= 2; ++round) {
      SCOPED_TRACE("write " + std::to_string(round));
      testing::internal::CaptureStderr();
      auto written = as_a_user([&] { return shell::write_window_state(file, "main", kSaved); });
      std::string written_err = testing::internal::GetCapturedStderr();
      if (c.write_error) {
        std::string error = file + *c.write_error;
        EXPECT_EQ(written.ok() ? "" : written.error(), error);
        EXPECT_EQ(written_err, "window state " + file + " not written: " + error + "\n");
      } else {
        EXPECT_TRUE(written.ok()) << written.error();
        EXPECT_EQ(written_err, "");
      }
      EXPECT_EQ(listing(dir.path()), c.after_write);
    }
    if (!c.write_error) {
      testing::internal::CaptureStderr();
      EXPECT_EQ(shell::read_window_state(file, "main"), kSaved);
      EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    }
  }
}

// Leftovers of interrupted writes go when the file is read; files that only look alike stay.
TEST(WindowStateFile, ReadingRemovesTheTemporariesOfInterruptedWrites) {
  TempDir dir;
  write_file(dir / "window-state.json", kSide);
  write_file(dir / "window-state.json.saving-Ab3xY9", "{\"cut");
  write_file(dir / "window-state.json.saving-Ab3xY", "keep me");
  write_file(dir / "store.json.saving-Ab3xY9", "keep me");

  EXPECT_EQ(shell::read_window_state(dir / "window-state.json", "side"), (WindowState{640, 480, false, true}));
  EXPECT_EQ(listing(dir.path()), (std::map<std::string, std::string>{
                                     {"window-state.json", "file " + kSide},
                                     {"window-state.json.saving-Ab3xY", "file keep me"},
                                     {"store.json.saving-Ab3xY9", "file keep me"},
                                 }));
}

}  // namespace
}  // namespace vd::test
