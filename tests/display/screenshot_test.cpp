// Where a screenshot asked for from outside may go, and what its writing leaves on disk.
#include "display/screenshot.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <map>
#include <string>

#include "support/temp_dir.hpp"

namespace vd::test {
namespace {

// Only compared byte for byte, line endings included, so it need not be a real image.
const std::string kPng = "\x89PNG\r\n\x1a\n-the-image";

TEST(Screenshot, PathsAndWhatEachLeavesOnDisk) {
  struct Case {
    std::string name;
    std::string path;  // "@" stands for the test's folder
    // May be null; the folder then starts out empty.
    std::function<void(const std::string& dir)> prepare;
    bool render_fails;
    std::string error;  // empty: written
    // True for the file system's errors too: a path refused for its text stops before rendering,
    // while "Not a directory" comes with the image already rendered.
    bool rendered;
    // What listing finds, keyed by the path inside the folder: "dir" for a folder, "file " and the
    // content for a file.
    std::map<std::string, std::string> after;
  };
  // The old content tells a replaced file from one left alone when rendering fails.
  auto old_file = [](const std::string& dir) { write_file(dir + "/shot.png", "old"); };
  auto a_file = [](const std::string& dir) { write_file(dir + "/plain", "text"); };
  auto a_folder = [](const std::string& dir) { std::filesystem::create_directory(dir + "/shot.png"); };
  const Case cases[] = {
      {"relative", "shot.png", nullptr, false, "the path is not absolute", false, {}},
      {"dot-relative", "./shot.png", nullptr, false, "the path is not absolute", false, {}},
      {"empty", "", nullptr, false, "no path was given", false, {}},
      {"a folder's name", "@/", nullptr, false, "the path names a folder", false, {}},
      {"new file", "@/shot.png", nullptr, false, "", true, {{"shot.png", "file " + kPng}}},
      {"replaces a file", "@/shot.png", old_file, false, "", true, {{"shot.png", "file " + kPng}}},
      {"missing folders are made",
       "@/a/b/shot.png",
       nullptr,
       false,
       "",
       true,
       {{"a", "dir"}, {"a/b", "dir"}, {"a/b/shot.png", "file " + kPng}}},
      {"under a file", "@/plain/shot.png", a_file, false, "Not a directory", true, {{"plain", "file text"}}},
      {"over a folder", "@/shot.png", a_folder, false, "Is a directory", true, {{"shot.png", "dir"}}},
      {"nothing to render", "@/shot.png", old_file, true, "the window is not shown", true, {{"shot.png", "file old"}}},
  };
  for (const auto& c : cases) {
    // A new folder for each case, so that nothing from an earlier one turns up in the listing.
    TempDir dir;
    if (c.prepare) c.prepare(dir.path());
    std::string path = c.path;
    // Puts the folder's path in place of the "@", so "@/" becomes that path with a slash at its
    // end.
    if (path.starts_with("@")) path = dir.path() + path.substr(1);
    bool rendered = false;
    // The return type is spelled out because the two returns differ: a failure and a plain string.
    auto saved = shell::save_screenshot(path, [&]() -> Result<std::string> {
      rendered = true;
      if (c.render_fails) return Result<std::string>::failure("the window is not shown");
      return kPng;
    });
    EXPECT_EQ(saved ? std::string() : saved.error(), c.error) << c.name;
    EXPECT_EQ(rendered, c.rendered) << c.name << ": a refused path is not even rendered";
    EXPECT_EQ(listing(dir.path()), c.after) << c.name << ": nothing else, no temporary file, is left";
  }
}

}  // namespace
}  // namespace vd::test
