// The store service's requests as the page makes them, its paths, and the store opened ahead.
#include "store_service_fixture.hpp"

namespace vd::store::test {
namespace {

// Loading and reading must leave the disk alone. With autoSave off, no timer can write either, so
// the explicit `save` is the first thing that may create a file.
TEST_F(StoreServiceTest, FirstStartCreatesNothingUntilTheFirstWrite) {
  auto rid = load("store.json", {{"autoSave", false}});
  for (const char* key : {"url", "autostart", "intervalMin", "intervalTime"}) {
    expect_ok(driver.call("get", {{"rid", rid}, {"key", key}}), Json::array({nullptr, false}));
  }
  // Checks the upper of the two levels base() adds, so not even an empty directory may have been
  // made by now.
  EXPECT_FALSE(fs::exists(tmp / "data"));

  // Saving a store without entries still makes both directory levels and writes an empty object.
  expect_ok(driver.call("save", {{"rid", rid}}), nullptr);
  EXPECT_EQ(read_file(base() + "/store.json"), "{}");
}

// Content that does not parse, or parses to something other than an object, opens as an empty
// store rather than failing the load.
TEST_F(StoreServiceTest, OpeningReadsTheFileAndDropsWhatIsNoObject) {
  struct Case {
    std::string content;
    Json entries;
  };
  // In the first case `url` occurs twice and the last value wins. The entries come back ordered by
  // key, so `power` precedes `url` although the file has them the other way round.
  const std::vector<Case> cases = {
      {R"({"url": "https://a.example", "power": true, "url": "https://b.example"})",
       Json::array({Json::array({"power", true}), Json::array({"url", "https://b.example"})})},
      {"{\"url\": ", Json::array()},
      {"[\"url\"]", Json::array()},
      {"42", Json::array()},
  };
  // write_file does not create parent directories, so they have to be there before the first case
  // is written.
  fs::create_directories(base());
  for (std::size_t i = 0; i < cases.size(); ++i) {
    SCOPED_TRACE(cases[i].content);
    // Each case needs a path of its own: loading a path that is already open returns the open
    // store without reading the file again.
    std::string name = "case" + std::to_string(i) + ".json";
    write_file(base() + "/" + name, cases[i].content);
    auto rid = load(name);
    expect_ok(driver.call("entries", {{"rid", rid}}), cases[i].entries);

    // The next write replaces whatever the file held.
    expect_ok(driver.call("set", {{"rid", rid}, {"key", "k"}, {"value", 1}}), nullptr);
    expect_ok(driver.call("save", {{"rid", rid}}), nullptr);
    EXPECT_EQ(file_json(base() + "/" + name)["k"], 1);
  }
}

// A store is identified by its resolved path string. Loading the same string again returns the
// first id and ignores the new options.
TEST_F(StoreServiceTest, OnePathOneStore) {
  auto first = load("store.json", {{"autoSave", false}});
  EXPECT_EQ(load("store.json", {{"autoSave", 1}}), first);
  // The relative name resolves to base() + "/store.json", exactly this string, so both spellings
  // share one store.
  EXPECT_EQ(load(base() + "/store.json"), first);
  // Paths are not normalised: this names another store, even though it is the same file.
  EXPECT_NE(load("./store.json"), first);
  // `get_store` only looks up: it answers with the id of an open store and with null for a path
  // nobody has loaded, without opening it.
  expect_ok(driver.call("get_store", {{"path", "store.json"}}), first);
  expect_ok(driver.call("get_store", {{"path", "other.json"}}), nullptr);

  // The second load's one-millisecond automatic save was not applied.
  expect_ok(driver.call("set", {{"rid", first}, {"key", "power"}, {"value", true}}), nullptr);
  // An hour is far beyond the one millisecond asked for by the second load, so a save scheduled by
  // it would have left a file by now.
  driver.advance(1h);
  EXPECT_FALSE(fs::exists(base() + "/store.json"));
}

// Requests are sent without waiting in between, so this checks order: a `save` must cover each
// `set` sent before it, even if no answer to those has been collected.
TEST_F(StoreServiceTest, SaveWritesEverythingIssuedBeforeIt) {
  auto rid = load("store.json", {{"autoSave", false}});
  std::vector<std::future<Outcome>> pending;
  for (int i = 0; i < 50; ++i) {
    pending.push_back(*driver.send("set", {{"rid", rid}, {"key", "k" + std::to_string(i)}, {"value", i}}));
  }
  pending.push_back(*driver.send("set", {{"rid", rid}, {"key", "intervalTime"}, {"value", 7200000}}));
  auto save = *driver.send("save", {{"rid", rid}});
  // Only the save is waited for before the file is read. Waiting for the sets first would hide a
  // save that overtook them.
  expect_ok(StoreDriver::wait(save), nullptr);

  Json file = file_json(base() + "/store.json");
  ASSERT_TRUE(file.is_object());
  // 50 numbered keys and `intervalTime` make 51. The size is checked before the lookups because
  // `[]` on a non-const Json object inserts a key it does not find.
  EXPECT_EQ(file.size(), 51u);
  for (int i = 0; i < 50; ++i) EXPECT_EQ(file["k" + std::to_string(i)], i);
  EXPECT_EQ(file["intervalTime"], 7200000);
  for (auto& f : pending) expect_ok(StoreDriver::wait(f), nullptr);
}

// Leaving `value` out is an error and keeps the old 5000, while an explicit null is a value like
// any other. The second element of the answer to `get` tells a stored null, [null, true], from an
// absent key, [null, false].
TEST_F(StoreServiceTest, SetNeedsAValueAndStoresNull) {
  auto rid = load("store.json");
  expect_ok(driver.call("set", {{"rid", rid}, {"key", "intervalTime"}, {"value", 5000}}), nullptr);
  expect_error(driver.call("set", {{"rid", rid}, {"key", "intervalTime"}}),
               "invalid args `value` for command `set`: command set missing required key value");
  expect_ok(driver.call("get", {{"rid", rid}, {"key", "intervalTime"}}), Json::array({5000, true}));

  expect_ok(driver.call("set", {{"rid", rid}, {"key", "intervalTime"}, {"value", nullptr}}), nullptr);
  expect_ok(driver.call("get", {{"rid", rid}, {"key", "intervalTime"}}), Json::array({nullptr, true}));
}

// Sends malformed or misdirected requests and checks the exact error text of each, then that the
// one valid entry is unchanged.
TEST_F(StoreServiceTest, RefusedRequests) {
  auto rid = load("store.json");
  expect_ok(driver.call("set", {{"rid", rid}, {"key", "a"}, {"value", 1}}), nullptr);
  // A resource of another type in the same table: its id exists, yet a store command has to refuse
  // it just like an unknown id.
  struct NotAStore : shell::Resource {};
  auto other = driver.resources.add(std::make_shared<NotAStore>());

  struct Case {
    std::string command;
    Json args;
    std::string error;
  };
  // 4294967296 is 2^32, one more than a u32 can hold, and -1 lies just below its range; both are
  // integers, so the error speaks of an invalid value, not an invalid type. The same split applies
  // to autoSave, where -5 is a wrong value but 2.5 a wrong type.
  const std::vector<Case> cases = {
      {"get",
       {{"rid", "1"}, {"key", "a"}},
       "invalid args `rid` for command `get`: invalid type: string \"1\", expected u32"},
      {"set",
       {{"rid", -1}, {"key", "a"}, {"value", 2}},
       "invalid args `rid` for command `set`: invalid value: integer `-1`, expected u32"},
      {"clear",
       {{"rid", 4294967296}},
       "invalid args `rid` for command `clear`: invalid value: integer `4294967296`, expected u32"},
      {"delete", {{"rid", rid}}, "invalid args `key` for command `delete`: command delete missing required key key"},
      {"set",
       {{"rid", rid}, {"key", 7}, {"value", 2}},
       "invalid args `key` for command `set`: invalid type: integer `7`, expected a string"},
      {"set", {{"rid", 999}, {"key", "a"}, {"value", 2}}, "The resource id 999 is invalid."},
      {"save", {{"rid", other}}, "The resource id " + std::to_string(other) + " is invalid."},
      {"load", {{"path", 5}}, "invalid args `path` for command `load`: invalid type: integer `5`, expected a string"},
      {"load", Json::array(), "invalid args `path` for command `load`: command load missing required key path"},
      {"load",
       {{"path", "x.json"}, {"options", {{"autoSave", "100"}}}},
       "invalid args `options` for command `load`: invalid type: string \"100\", expected a boolean or a whole "
       "number of milliseconds"},
      {"load",
       {{"path", "x.json"}, {"options", {{"autoSave", -5}}}},
       "invalid args `options` for command `load`: invalid value: integer `-5`, expected a boolean or a whole "
       "number of milliseconds"},
      {"load",
       {{"path", "x.json"}, {"options", {{"autoSave", 2.5}}}},
       "invalid args `options` for command `load`: invalid type: floating point `2.5`, expected a boolean or a "
       "whole number of milliseconds"},
      {"get_store",
       {{"path", nullptr}},
       "invalid args `path` for command `get_store`: invalid type: null, expected a string"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.command + " " + c.args.dump());
    expect_error(driver.call(c.command, c.args), c.error);
  }
  // An unknown command is not answered with an error outcome: `send` returns no future at all.
  EXPECT_FALSE(driver.send("frobnicate", {{"rid", rid}}).has_value());

  // Nothing of that reached the store or opened another.
  expect_ok(driver.call("entries", {{"rid", rid}}), Json::array({Json::array({"a", 1})}));
  // The refused loads named x.json with bad options, so the path must not have been opened before
  // the options were checked.
  expect_ok(driver.call("get_store", {{"path", "x.json"}}), nullptr);
  // The single event matches the single `set` that was accepted at the start.
  EXPECT_EQ(driver.events().size(), 1u);
}

// Builds arrays inside one another from the inside out: 1 gives [], 2 gives [[]], 3 gives [[[]]].
// Zero also gives [], so callers pass at least 1. Moving the value at each step avoids copying the
// whole nest again for each level.
Json nested_value(std::size_t levels) {
  Json value = Json::array();
  for (std::size_t i = 1; i < levels; ++i) value = Json::array({std::move(value)});
  return value;
}

// The deepest value `set` takes still makes a file that reads back; a deeper one, even one far too
// deep to copy by recursion, is refused before anything copies it.
TEST_F(StoreServiceTest, SetRefusesValuesNestedTooDeep) {
  auto rid = load("store.json");
  const std::string refusal = "the value nests deeper than 511 levels of arrays and objects";
  // On file the value sits inside the store's own object, which adds one level. A value of
  // kMaxNesting levels is therefore the first one too deep, and kMaxNesting - 1 the deepest
  // accepted.
  for (std::size_t levels : {kMaxNesting, std::size_t{200000}}) {
    Json args{{"rid", rid}, {"key", "url"}};
    args["value"] = nested_value(levels);
    // The arguments are moved, not copied, since copying a Json recurses once per level and 200000
    // levels could exhaust the stack in the test itself.
    auto sent = driver.send("set", std::move(args));
    expect_error(StoreDriver::wait(*sent), refusal);
  }
  Json args{{"rid", rid}, {"key", "url"}};
  args["value"] = nested_value(kMaxNesting - 1);
  auto deepest = driver.send("set", std::move(args));
  expect_ok(StoreDriver::wait(*deepest), nullptr);
  expect_ok(driver.call("save", {{"rid", rid}}), nullptr);

  // A second driver on the same directory has not opened the store, so the value must come from
  // parsing the saved file, not from memory.
  StoreDriver again([this] { return std::optional<std::string>(base()); });
  auto reopened = again.call("load", {{"path", "store.json"}});
  ASSERT_TRUE(reopened.ok);
  auto got = again.call("get", {{"rid", reopened.value}, {"key", "url"}});
  ASSERT_TRUE(got.ok);
  EXPECT_EQ(got.value[0], nested_value(kMaxNesting - 1));
}

// Without a data directory even `get_store`, which opens nothing, fails, because a relative path
// cannot be resolved for the lookup. The fixture is not used here since its driver always has a
// base.
TEST(StoreServicePaths, UnknownDataDirectory) {
  StoreDriver driver([] { return std::optional<std::string>(); });
  expect_error(driver.call("load", {{"path", "store.json"}}), "unknown path");
  expect_error(driver.call("get_store", {{"path", "store.json"}}), "unknown path");
}

// Resolution only joins strings: `.` and `..` stay as written, and an absolute path replaces the
// base altogether.
TEST(StoreServicePaths, Resolution) {
  struct Case {
    std::string base, path, resolved;
  };
  const std::vector<Case> cases = {
      {"/d/app", "store.json", "/d/app/store.json"},
      {"/d/app", "a/../b/./c.json", "/d/app/a/../b/./c.json"},
      {"/d/app", "/etc/x.json", "/etc/x.json"},
  };
  for (const auto& c : cases) EXPECT_EQ(resolve_store_path(c.base, c.path), c.resolved);

  // Runs before anything else in this process reads the user data directory, which GLib keeps.
  TempDir home;
  // The last argument overwrites a value inherited from the environment. The setting outlasts this
  // test, while the folder it names is removed at the end.
  setenv("XDG_DATA_HOME", home.path().c_str(), 1);
  EXPECT_EQ(user_data_base("org.example.display"), home.path() + "/org.example.display");
}

// open_ahead returns the address only if `autostart` is the boolean true and `url` is a string
// with an http or https scheme. The scheme's case does not matter and the address comes back as
// written. Everything else gives an empty string, but the store is opened in each case.
TEST_F(StoreServiceTest, OpenedAheadForTheAddressTheSettingsSwitchOnWithAtStart) {
  // The raw strings use the delimiter `j` because the text alert(1)" contains the sequence that
  // would end a plain raw string. An empty `odd` means nothing special is put at the path; a FIFO
  // there would block an ordinary open for reading until a writer came.
  const struct {
    const char* file;  // nullptr: no file
    std::string address;
    std::function<void(const std::string& path)> odd;  // puts something else at the path
  } cases[] = {
      {R"j({"autostart": true, "url": "https://dash.example/board"})j", "https://dash.example/board", {}},
      {R"j({"autostart": true, "url": "HTTP://dash.example/"})j", "HTTP://dash.example/", {}},
      {R"j({"autostart": false, "url": "https://dash.example/board"})j", "", {}},
      {R"j({"url": "https://dash.example/board"})j", "", {}},
      {R"j({"autostart": "true", "url": "https://dash.example/board"})j", "", {}},
      {R"j({"autostart": true, "url": "javascript:alert(1)"})j", "", {}},
      {R"j({"autostart": true, "url": "file:///etc/passwd"})j", "", {}},
      {R"j({"autostart": true, "url": ""})j", "", {}},
      {R"j({"autostart": true, "url": 5})j", "", {}},
      {R"j({"autostart": true, "url": "https://dash.example/")j", "", {}},
      {nullptr, "", {}},
      // Neither may block the start.
      {nullptr, "", [](const std::string& path) { ASSERT_EQ(mkfifo(path.c_str(), 0600), 0); }},
      {nullptr, "", [](const std::string& path) { fs::create_directory(path); }},
  };
  fs::create_directories(base());
  for (std::size_t i = 0; i < std::size(cases); ++i) {
    const auto& c = cases[i];
    const std::string name = std::to_string(i) + ".json";
    SCOPED_TRACE(c.file ? c.file : "no file, case " + name);
    if (c.file) write_file(base() + "/" + name, c.file);
    if (c.odd) c.odd(base() + "/" + name);
    // Captures what is printed to stderr during the call and discards it, which keeps the test
    // output readable; the text itself is not checked.
    testing::internal::CaptureStderr();
    EXPECT_EQ(driver.service.open_ahead(name), c.address);
    testing::internal::GetCapturedStderr();
    // The page finds the store it opened: the file is read once.
    auto ahead = driver.call("get_store", {{"path", name}});
    // Stops here if the lookup gave null, since converting null to a number on the next line would
    // throw.
    ASSERT_TRUE(ahead.ok && ahead.value.is_number());
    EXPECT_EQ(load(name, {{"autoSave", false}}), ahead.value.get<std::uint32_t>());
  }
}

// Tests run as root, whom file permissions do not stop, so "no write access" is made with a parent that is
// a regular file: making the directory fails with the system's "Not a directory" for anyone.

}  // namespace
}  // namespace vd::store::test
