// The store against what an administrator or a broken disk may leave at its path.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "store/store.hpp"
#include "temp_dir.hpp"

namespace vd::store::test {
namespace {

namespace fs = std::filesystem;

const std::string kValid = R"({"url": "https://a.example"})";
// The saved form has sorted keys, two spaces of indentation and no newline at the end.
const std::string kSaved = "{\n  \"k\": 1\n}";
const std::string kSavedWithUrl = "{\n  \"k\": 1,\n  \"url\": \"https://a.example\"\n}";

// The object counts as one level and the arrays as the rest: nested(3) gives {"url": [[]]}. The
// argument must be at least 1, since levels - 1 is unsigned and would wrap round at 0.
std::string nested(std::size_t levels) {
  return "{\"url\": " + std::string(levels - 1, '[') + std::string(levels - 1, ']') + "}";
}

struct Case {
  std::string name;
  std::function<void(const std::string& dir)> prepare;  // puts something at dir/store.json
  Json entries;                                         // what the opened store holds
  std::optional<std::string> unreadable;                // the reason on standard error
  std::optional<std::string> save_error;                // else the save of {"k": 1} succeeds
  // Left empty where the expected text is too long to spell out; the test then builds it from the
  // entries the store holds.
  std::map<std::string, std::string> after_save;        // the folder after that save
};

// What the safe files make of odd files (kept copies, links to nothing, folders, rights) is tested with
// them; here, what the store adds: what it takes for a store, its words, and what a link it follows holds.
std::vector<Case> cases() {
  auto file = [](std::string content) {
    return [content](const std::string& dir) { write_file(dir + "/store.json", content); };
  };
  const std::string no_object = "the store file does not hold a JSON object";
  auto kept = [&](std::string original) {
    return std::map<std::string, std::string>{{"store.json", "file " + kSaved},
                                              {"store.json.unreadable-1", "file " + original}};
  };
  // The explicit length 7 in the binary case keeps the bytes after the embedded zero, which a
  // plain literal would cut off. A leading byte order mark is accepted and is gone after the save.
  return {
      {"trailing comma",
       file(R"({"url": "https://a.example",})"),
       Json::object(),
       no_object,
       {},
       kept(R"({"url": "https://a.example",})")},
      {"Latin-1 byte",
       file("{\"url\": \"M\xfcnchen\"}"),
       Json::object(),
       no_object,
       {},
       kept("{\"url\": \"M\xfcnchen\"}")},
      {"binary",
       file(std::string("\x7f\x45\x4c\x46\x00\x01\xff", 7)),
       Json::object(),
       no_object,
       {},
       kept(std::string("\x7f\x45\x4c\x46\x00\x01\xff", 7))},
      {"array", file(R"(["https://a.example"])"), Json::object(), no_object, {}, kept(R"(["https://a.example"])")},
      {"empty", file(""), Json::object(), no_object, {}, kept("")},
      {"BOM and object",
       file("\xef\xbb\xbf" + kValid),
       Json{{"url", "https://a.example"}},
       {},
       {},
       {{"store.json", "file " + kSavedWithUrl}}},
      {"nested at the limit",
       file(nested(kMaxNesting)),
       Json{{"url", Json::parse(nested(kMaxNesting))["url"]}},
       {},
       {},
       {}},
      {"nested above the limit",
       file(nested(kMaxNesting + 1)),
       Json::object(),
       "the store file nests deeper than 512 levels",
       {},
       kept(nested(kMaxNesting + 1))},
      {"link to a valid file",
       [](const std::string& dir) {
         // The link's target is relative, so it is resolved from the link's own folder. The save
         // writes through such a link: it stays a link, and the managed file gets the new text.
         fs::create_directory(dir + "/managed");
         write_file(dir + "/managed/settings.json", kValid);
         fs::create_symlink("managed/settings.json", dir + "/store.json");
       },
       Json{{"url", "https://a.example"}},
       {},
       {},
       {{"store.json", "link managed/settings.json"},
        {"managed", "dir"},
        {"managed/settings.json", "file " + kSavedWithUrl}}},
      {"link to a file that is no store",
       [](const std::string& dir) {
         fs::create_directory(dir + "/managed");
         write_file(dir + "/managed/settings.txt", "url=https://a.example");
         // Here the link itself is set aside under the unreadable name and the file it points to
         // stays as it was; store.json becomes a regular file.
         fs::create_symlink("managed/settings.txt", dir + "/store.json");
       },
       Json::object(),
       no_object,
       {},
       {{"store.json", "file " + kSaved},
        {"store.json.unreadable-1", "link managed/settings.txt"},
        {"managed", "dir"},
        {"managed/settings.txt", "file url=https://a.example"}}},
      {"FIFO",
       [](const std::string& dir) { mkfifo((dir + "/store.json").c_str(), 0600); },
       Json::object(),
       "the store file is a FIFO, not a regular file",
       "STORE is a FIFO, not a regular file",
       {{"store.json", "fifo"}}},
  };
}

// The search goes on behind the inserted text, so a replacement that contains the searched word is
// not replaced again. The searched text must not be empty: it would be found again and again
// without end.
std::string replace_all(std::string text, const std::string& what, const std::string& with) {
  for (auto at = text.find(what); at != std::string::npos; at = text.find(what, at + with.size())) {
    text.replace(at, what.size(), with);
  }
  return text;
}

// Each case runs in its own folder through one opening and one save, with standard error captured
// for both. Opening may only read; an unreadable file is set aside by the save, not before.
TEST(StoreFiles, WhatOpeningAndOneSaveMakeOfEachFile) {
  for (const auto& c : cases()) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    const std::string path = dir / "store.json";
    c.prepare(dir.path());
    auto before = listing(dir.path());

    Store store(path, AutoSave(), nullptr);
    testing::internal::CaptureStderr();
    {
      WithoutFileAccessOverride as_a_user;
      store.read_at_open();
    }
    std::string opened_err = testing::internal::GetCapturedStderr();
    Json held = Json::object();
    for (auto& [key, value] : store.entries()) held[key] = value;
    EXPECT_EQ(held, c.entries);
    EXPECT_EQ(opened_err,
              c.unreadable ? "cannot read store " + path + ": " + *c.unreadable + "; starting empty\n" : "");
    EXPECT_EQ(listing(dir.path()), before) << "opening changed the folder";

    store.set("k", 1);
    testing::internal::CaptureStderr();
    Status saved = success();
    {
      // The write looks at the file again, with the same rights as the opening.
      WithoutFileAccessOverride as_a_user;
      saved = store.write();
    }
    std::string saved_err = testing::internal::GetCapturedStderr();
    if (c.save_error) {
      EXPECT_FALSE(saved.ok());
      if (!saved) {
        // The path is known only once the temporary folder exists, so the cases write STORE in its
        // place.
        EXPECT_EQ(saved.error(), replace_all(*c.save_error, "STORE", path));
      }
    } else {
      EXPECT_TRUE(saved.ok()) << saved.error();
    }
    auto expected = c.after_save;
    // Only the case nested at the limit comes here. The store now holds url and k, so the file
    // must be exactly the encoding of these two.
    if (expected.empty()) {
      auto all = store.entries();
      expected = {{"store.json", "file " + encode_store(Entries(all.begin(), all.end()))}};
    }
    EXPECT_EQ(listing(dir.path()), expected);
    std::string kept_line;
    for (const auto& [name, what] : expected) {
      // A kept copy is one that the save added, hence the look at the earlier listing. For the
      // FIFO no such name is expected, so the failed save must report through its status alone and
      // print nothing.
      if (name.starts_with("store.json.unreadable-") && !before.contains(name)) {
        kept_line = "kept the unreadable store " + path + " as " + dir / name + "\n";
      }
    }
    EXPECT_EQ(saved_err, kept_line);
  }
}

// Leftovers of interrupted writes go when the store opens; files that only look alike stay.
TEST(StoreFiles, OpeningRemovesTheTemporariesOfInterruptedWrites) {
  TempDir dir;
  fs::create_directory(dir / "managed");
  write_file(dir / "managed/settings.json", kValid);
  fs::create_symlink("managed/settings.json", dir / "store.json");
  // Temporaries lie beside the file that is written: two next to the link, one next to its target.
  // Both folders must be swept.
  const std::vector<std::string> leftovers = {"store.json.saving-Ab3xY9", "store.json.saving-000000",
                                              "managed/settings.json.saving-zzZZ00"};
  // Each name misses the pattern in one way: five or seven characters after the dash, an
  // underscore among the six, another suffix, or another file's name in front.
  const std::vector<std::string> alike = {
      "store.json.saving-Ab3xY", "store.json.saving-Ab3xY90", "store.json.saving-Ab_xY9",   "store.json.backup",
      "store.json.unreadable-1", "other.json.saving-Ab3xY9",  "managed/other.saving-Ab3xY9"};
  for (const auto& name : leftovers) write_file(dir / name, "{\"cut");
  for (const auto& name : alike) write_file(dir / name, "keep me");
  // The word folder has six letters, so this name fits the pattern; only its being a directory
  // keeps it from removal.
  fs::create_directory(dir / "store.json.saving-folder");

  Store store(dir / "store.json", AutoSave(), nullptr);
  store.read_at_open();
  for (const auto& name : leftovers) EXPECT_FALSE(fs::exists(dir / name)) << name;
  for (const auto& name : alike) EXPECT_EQ(read_file(dir / name), "keep me") << name;
  EXPECT_TRUE(fs::is_directory(dir / "store.json.saving-folder"));
  EXPECT_EQ(store.size(), 1u);
}

}  // namespace
}  // namespace vd::store::test
