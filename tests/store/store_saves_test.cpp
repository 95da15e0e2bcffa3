// The store's saves: asked for, automatic, at exit, and a reload.
#include "store_service_fixture.hpp"

namespace vd::store::test {
namespace {

// A regular file stands where the path needs a directory, so the save fails even for root, whom
// permission bits would not stop. The value that was set must still be readable afterwards and
// reach the disk with the next save.
TEST_F(StoreServiceTest, FailedSaveKeepsTheEntries) {
  std::string blocker = tmp / "blocked";
  write_file(blocker, "not a directory");
  auto rid = load(blocker + "/app/store.json");
  expect_ok(driver.call("set", {{"rid", rid}, {"key", "url"}, {"value", "https://a.example"}}), nullptr);
  expect_error(driver.call("save", {{"rid", rid}}), "Not a directory");
  expect_ok(driver.call("get", {{"rid", rid}, {"key", "url"}}), Json::array({"https://a.example", true}));

  fs::remove(blocker);
  expect_ok(driver.call("save", {{"rid", rid}}), nullptr);
  EXPECT_EQ(read_file(blocker + "/app/store.json"), "{\n  \"url\": \"https://a.example\"\n}");
  EXPECT_EQ(fs::directory_iterator(blocker + "/app")->path().filename(), "store.json");  // no temporary left
}

// The first save creates the file. The second has to carry over the mode given in between (0640),
// which a file newly made to replace it would not have by itself.
TEST_F(StoreServiceTest, SaveKeepsTheFilesPermissions) {
  auto rid = load("store.json");
  expect_ok(driver.call("save", {{"rid", rid}}), nullptr);
  auto path = base() + "/store.json";
  fs::permissions(path, fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
  expect_ok(driver.call("save", {{"rid", rid}}), nullptr);
  EXPECT_EQ(fs::status(path).permissions(), fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
}

// The commands are sent without waiting for their answers, and clear is the first one waited for.
// The events must still come in the order of sending, and the two deletes answer true and then
// false.
TEST_F(StoreServiceTest, ChangesAreAnnouncedInOrder) {
  auto rid = load("store.json", {{"autoSave", false}});
  std::string path = base() + "/store.json";
  driver.send("set", {{"rid", rid}, {"key", "a"}, {"value", 1}});
  driver.send("set", {{"rid", rid}, {"key", "b"}, {"value", {{"x", true}}}});
  driver.send("set", {{"rid", rid}, {"key", "a"}, {"value", 2}});
  auto removed = *driver.send("delete", {{"rid", rid}, {"key", "a"}});
  auto removed_again = *driver.send("delete", {{"rid", rid}, {"key", "a"}});
  driver.send("set", {{"rid", rid}, {"key", "c"}, {"value", nullptr}});
  expect_ok(driver.call("clear", {{"rid", rid}}), nullptr);
  expect_ok(StoreDriver::wait(removed), true);
  expect_ok(StoreDriver::wait(removed_again), false);

  // The exists flag tells a key set to null from a removed one: both carry a null value, as for c
  // below.
  auto change = [&](const std::string& key, Json value, bool exists) {
    return Json{{"event", "store://change"},
                {"payload", {{"path", path}, {"resourceId", rid}, {"key", key}, {"value", value}, {"exists", exists}}}};
  };
  // Seven events for seven commands, though not one each: the second delete finds nothing and is
  // silent, while clear reports b and c, the two keys left, one by one.
  std::vector<Json> expected = {
      change("a", 1, true),        change("b", {{"x", true}}, true), change("a", 2, true),
      change("a", nullptr, false), change("c", nullptr, true),       change("b", nullptr, false),
      change("c", nullptr, false),
  };
  EXPECT_EQ(driver.events(), expected);
}

TEST_F(StoreServiceTest, ReadingCommands) {
  auto rid = load("store.json");
  driver.send("set", {{"rid", rid}, {"key", "b"}, {"value", "two"}});
  driver.send("set", {{"rid", rid}, {"key", "a"}, {"value", 1}});
  expect_ok(driver.call("length", {{"rid", rid}}), 2);
  expect_ok(driver.call("has", {{"rid", rid}, {"key", "a"}}), true);
  expect_ok(driver.call("has", {{"rid", rid}, {"key", "z"}}), false);
  // Sorted here, though callers must not rely on any order.
  expect_ok(driver.call("keys", {{"rid", rid}}), Json::array({"a", "b"}));
  expect_ok(driver.call("values", {{"rid", rid}}), Json::array({1, "two"}));
  expect_ok(driver.call("entries", {{"rid", rid}}), Json::array({Json::array({"a", 1}), Json::array({"b", "two"})}));
  expect_ok(driver.call("reset", {{"rid", rid}}), nullptr);
  expect_ok(driver.call("length", {{"rid", rid}}), 0);
}

// Reload is stricter than load: a missing file, which load accepts, is an error here. A failed
// reload must leave the entries as they were; a good one replaces them, so a, which the new file
// lacks, goes.
TEST_F(StoreServiceTest, ReloadTakesTheFileOrKeepsTheEntries) {
  auto rid = load("store.json");
  expect_error(driver.call("reload", {{"rid", rid}}), "No such file or directory");
  expect_ok(driver.call("set", {{"rid", rid}, {"key", "a"}, {"value", 1}}), nullptr);
  expect_ok(driver.call("save", {{"rid", rid}}), nullptr);

  write_file(base() + "/store.json", "{not json");
  expect_error(driver.call("reload", {{"rid", rid}}), "the store file does not hold a JSON object");
  expect_ok(driver.call("entries", {{"rid", rid}}), Json::array({Json::array({"a", 1})}));

  write_file(base() + "/store.json", R"({"b": 2})");
  // Only the events of this reload count, hence the offset: first a is announced as removed, then
  // b as set to 2.
  auto before = driver.events().size();
  expect_ok(driver.call("reload", {{"rid", rid}}), nullptr);
  expect_ok(driver.call("entries", {{"rid", rid}}), Json::array({Json::array({"b", 2})}));
  auto events = driver.events();
  ASSERT_EQ(events.size(), before + 2);
  EXPECT_EQ(events[before]["payload"]["key"], "a");
  EXPECT_EQ(events[before]["payload"]["exists"], false);
  EXPECT_EQ(events[before + 1]["payload"]["key"], "b");
  EXPECT_EQ(events[before + 1]["payload"]["value"], 2);
}

// The value is saved before the store is closed, so that the reopened one can show that it read
// the file: a new id, but the same entry.
TEST_F(StoreServiceTest, ClosedStoreIsGone) {
  auto rid = load("store.json");
  expect_ok(driver.call("set", {{"rid", rid}, {"key", "a"}, {"value", 1}}), nullptr);
  expect_ok(driver.call("save", {{"rid", rid}}), nullptr);
  ASSERT_TRUE(driver.resources.close(rid));
  expect_error(driver.call("get", {{"rid", rid}, {"key", "a"}}),
               "The resource id " + std::to_string(rid) + " is invalid.");
  expect_ok(driver.call("get_store", {{"path", "store.json"}}), nullptr);
  auto reopened = load("store.json");
  EXPECT_NE(reopened, rid);
  expect_ok(driver.call("get", {{"rid", reopened}, {"key", "a"}}), Json::array({1, true}));
}

// Three stores are open at exit: one changed with automatic saving off, one not changed at all,
// whose file must still appear as {}, and one whose path is blocked. The failure must be reported
// without keeping the others from being written.
TEST_F(StoreServiceTest, ExitSaveWritesEveryStoreAndReportsFailures) {
  std::string blocker = tmp / "blocked";
  write_file(blocker, "");
  auto settings = load("store.json", {{"autoSave", false}});
  auto untouched = load("untouched.json");
  auto broken = load(blocker + "/broken.json");
  driver.send("set", {{"rid", settings}, {"key", "power"}, {"value", true}});
  driver.send("set", {{"rid", broken}, {"key", "x"}, {"value", 1}});
  (void)untouched;

  testing::internal::CaptureStderr();
  driver.service.on_exit();
  EXPECT_EQ(testing::internal::GetCapturedStderr(),
            "failed to save store " + blocker + "/broken.json with error Not a directory\n");
  EXPECT_EQ(read_file(base() + "/store.json"), "{\n  \"power\": true\n}");
  EXPECT_EQ(read_file(base() + "/untouched.json"), "{}");
}

// The same settings in another program's layout are written in the format all the same.
TEST_F(StoreServiceTest, ExitSaveWritesTheFormatWhateverTheLayout) {
  // No setting is changed after loading, so the exit save has to rewrite files whose content is
  // the same and whose layout alone differs.
  const Json settings = {{"url", "https://a.example/?q=\"\u00e9\""},
                         {"autostart", true},
                         {"intervalMin", "1"},
                         {"intervalTime", 60000},
                         {"power", false}};
  auto crlf = [](std::string text) {
    // The insert pushes the line feed one place on, so the search resumes two places later; with
    // one it would find the same line feed without end. A line feed at 1 moves to 2, and the
    // search goes on at 3.
    for (std::size_t at = 0; (at = text.find('\n', at)) != std::string::npos; at += 2) text.insert(at, "\r");
    return text;
  };
  const std::vector<std::pair<std::string, std::string>> layouts = {
      {"four spaces", settings.dump(4)},
      {"one line", settings.dump()},
      {"keys in another order",
       R"({"power": false, "intervalTime": 60000, "intervalMin": "1", "autostart": true, "url": "https://a.example/?q=\"\u00e9\""})"},
      {"CRLF line ends", crlf(settings.dump(2))},
  };
  fs::create_directories(base());
  for (std::size_t i = 0; i < layouts.size(); ++i) {
    write_file(base() + "/" + std::to_string(i) + ".json", layouts[i].second);
    load(std::to_string(i) + ".json", {{"autoSave", false}});
  }
  driver.service.on_exit();
  for (std::size_t i = 0; i < layouts.size(); ++i) {
    SCOPED_TRACE(layouts[i].first);
    EXPECT_EQ(read_file(base() + "/" + std::to_string(i) + ".json"), encode_store(settings.get<Entries>()));
  }
}

TEST_F(StoreServiceTest, AutomaticSaveWritesOnceTheChangesStop) {
  auto quick = load("quick.json");  // no options: 100 ms
  expect_ok(driver.call("set", {{"rid", quick}, {"key", "a"}, {"value", 1}}), nullptr);
  driver.advance(99ms);
  EXPECT_FALSE(fs::exists(base() + "/quick.json"));
  driver.advance(1ms);
  EXPECT_EQ(file_json(base() + "/quick.json"), Json({{"a", 1}}));

  // Each change restarts the wait: changes 150 ms apart never let a 600 ms wait run out.
  auto slow = load("slow.json", {{"autoSave", 600}});
  // Without a restart the wait begun by change 0 would run out at the end of pass 3 (4 x 150 = 600
  // ms), and the check there would fail.
  for (int i = 0; i < 8; ++i) {
    expect_ok(driver.call("set", {{"rid", slow}, {"key", "n"}, {"value", i}}), nullptr);
    driver.advance(150ms);
    EXPECT_FALSE(fs::exists(base() + "/slow.json")) << "written after change " << i;
  }
  // The last pass has already let 150 ms go by since change 7; 450 more complete the 600.
  driver.advance(450ms);
  EXPECT_EQ(file_json(base() + "/slow.json"), Json({{"n", 7}}));
}

// No command waits for an automatic write, so its failure is looked for on standard error. The
// capture starts after the set, so the text must stem from the write that the timer starts.
TEST_F(StoreServiceTest, FailedAutomaticWriteGoesToStandardError) {
  std::string blocker = tmp / "blocked";
  write_file(blocker, "");
  auto rid = load(blocker + "/store.json", {{"autoSave", 100}});
  expect_ok(driver.call("set", {{"rid", rid}, {"key", "a"}, {"value", 1}}), nullptr);
  testing::internal::CaptureStderr();
  driver.advance(100ms);
  EXPECT_EQ(testing::internal::GetCapturedStderr(),
            "failed to save store " + blocker + "/store.json with error Not a directory\n");
}

TEST_F(StoreServiceTest, SaveCancelsTheWaitingAutomaticWrite) {
  auto rid = load("store.json", {{"autoSave", 300}});
  expect_ok(driver.call("set", {{"rid", rid}, {"key", "a"}, {"value", 1}}), nullptr);
  expect_ok(driver.call("save", {{"rid", rid}}), nullptr);
  // Were the automatic write still waiting, it would put {"a": 1} back over this.
  write_file(base() + "/store.json", "{\"outside\": true}");
  driver.advance(1s);
  EXPECT_EQ(read_file(base() + "/store.json"), "{\"outside\": true}");
}

// The set leaves an automatic write due in 100 ms, which must not happen once the exit save is
// done. The file is replaced by {} afterwards, so that a late write would show as the entry a.
TEST_F(StoreServiceTest, NoAutomaticWriteAfterTheExitSave) {
  auto rid = load("store.json", {{"autoSave", 100}});
  expect_ok(driver.call("set", {{"rid", rid}, {"key", "a"}, {"value", 1}}), nullptr);
  driver.service.on_exit();
  write_file(base() + "/store.json", "{}");
  driver.advance(1s);
  EXPECT_EQ(read_file(base() + "/store.json"), "{}");
}

}  // namespace
}  // namespace vd::store::test
