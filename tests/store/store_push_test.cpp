// Settings files that other programs (configuration management) write while the store is open: replaced
// by a rename, or rewritten in place. The store's watch runs on GLib's file monitors, delivered by the
// default main context, which these tests iterate themselves; the settle wait runs on the fake clock.
#include <glib.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "store/store_format.hpp"
#include "store_driver.hpp"
#include "temp_dir.hpp"

namespace vd::store::test {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using Due = std::optional<shell::Clock::TimePoint>;

const std::string kOpened = R"({"url": "https://a.example"})";

// Another program's write: a new file renamed over the old one (Ansible, Salt), or the old one
// truncated and written again (rsync --inplace, cat > file).
void rename_into_place(const std::string& path, const std::string& content) {
  write_file(path + ".incoming", content);
  fs::rename(path + ".incoming", path);
}

void write_in_place(const std::string& path, const std::string& content) { write_file(path, content); }

void fifo_into_place(const std::string& path, const std::string&) {
  ASSERT_EQ(mkfifo((path + ".incoming").c_str(), 0600), 0);
  fs::rename(path + ".incoming", path);
}

Json updated(const std::string& text, const Json& changes) {
  Json out = Json::parse(text);
  out.update(changes);
  return out;
}

// One store opened on "store.json" in a folder of its own.
struct Opened {
  // `prepare` puts something at the path; a text is written as the file.
  explicit Opened(const std::string& content, Json options = {{"autoSave", false}})
      : Opened([&](const std::string& file) { write_file(file, content); }, std::move(options)) {}
  Opened(const std::function<void(const std::string& file)>& prepare, Json options = {{"autoSave", false}}) {
    prepare(file());
    auto outcome = driver.call("load", {{"path", "store.json"}, {"options", options}});
    EXPECT_TRUE(outcome.ok) << outcome.value.dump();
    rid = outcome.ok ? outcome.value.get<std::uint32_t>() : 0;
  }

  std::string file() const { return dir / "store.json"; }

  Outcome call(const std::string& command, Json args = Json::object()) {
    args["rid"] = rid;
    return driver.call(command, args);
  }

  Json entries() {
    auto outcome = call("entries");
    Json out = Json::object();
    for (const auto& pair : outcome.value) out[pair[0].get<std::string>()] = pair[1];
    return out;
  }

  std::vector<Json> pushes() {
    std::vector<Json> out;
    for (auto& event : driver.events()) {
      if (event["event"] == "store://pushed") out.push_back(event["payload"]);
    }
    return out;
  }

  // Dispatches what the default context holds, then waits for its next event (a file monitor's) and
  // dispatches that, until `until` at the latest. The wait ends after 100 ms (the monitors' rate limit)
  // too: a rate-limited change, made ready from GLib's worker thread, was seen to stay undispatched
  // until something else woke the blocked context.
  static void dispatch_until(std::chrono::steady_clock::time_point until) {
    while (g_main_context_iteration(nullptr, FALSE)) {
    }
    auto left = std::chrono::ceil<std::chrono::milliseconds>(until - std::chrono::steady_clock::now());
    if (left.count() <= 0) return;
    bool woke = false;
    guint wake = g_timeout_add(
        static_cast<guint>(std::min<long>(left.count(), 100)),
        +[](gpointer flag) -> gboolean {
          *static_cast<bool*>(flag) = true;
          return G_SOURCE_REMOVE;
        },
        &woke);
    g_main_context_iteration(nullptr, TRUE);
    if (!woke) g_source_remove(wake);
  }

  // Waits for the watch's events until the settle timer is armed and `quiet` has passed without a
  // further one (they come at most every 100 ms). Nullopt if nothing is armed within 5 s.
  Due armed(std::chrono::milliseconds quiet = 250ms) {
    auto end = std::chrono::steady_clock::now() + 5s;
    Due last;
    auto since = std::chrono::steady_clock::now();
    for (;;) {
      Due due = driver.clock->next_due();
      auto now = std::chrono::steady_clock::now();
      if (due != last) {
        last = due;
        since = now;
      } else if (due && now - since >= quiet) {
        return due;
      }
      if (now >= end) return std::nullopt;
      dispatch_until(due ? std::min(end, since + quiet) : end);
    }
  }

  // Waits for the watch's event that arms the settle timer later than `before`; nullopt if none
  // comes within 5 s.
  Due rearmed(Due before) {
    auto end = std::chrono::steady_clock::now() + 5s;
    for (;;) {
      Due due = driver.clock->next_due();
      if (due && (!before || *due > *before)) return due;
      if (std::chrono::steady_clock::now() >= end) return std::nullopt;
      dispatch_until(end);
    }
  }

  // Lets the watch see everything just written, and the store take it in.
  void settle() {
    ASSERT_TRUE(armed().has_value()) << "the watch saw no change";
    driver.advance(kPushSettle);
  }

  TempDir dir;
  StoreDriver driver{[this] { return std::optional<std::string>(dir.path()); }};
  std::uint32_t rid = 0;
};

TEST(StorePush, ReplacedAndRewrittenFilesAreTakenIn) {
  struct Case {
    std::string name;
    void (*push)(const std::string&, const std::string&);
    std::string written;  // what the other program writes, below the folder
  };
  const std::vector<Case> cases = {
      {"renamed into place", rename_into_place, "store.json"},
      {"rewritten in place", write_in_place, "store.json"},
      {"a link's target renamed into place", rename_into_place, "managed/settings.json"},
      {"a link's target rewritten in place", write_in_place, "managed/settings.json"},
  };
  const std::string before = R"({"url": "https://a.example", "intervalTime": 1})";
  const std::string pushed = R"({"url": "https://b.example", "autostart": true})";
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Opened store([&](const std::string& file) {
      if (c.written == "store.json") return write_file(file, before);
      fs::create_directory(fs::path(file).parent_path() / "managed");
      write_file(fs::path(file).parent_path() / c.written, before);
      fs::create_symlink(c.written, file);
    });
    ASSERT_EQ(store.entries()["intervalTime"], 1);

    c.push(store.dir / c.written, pushed);
    store.settle();
    EXPECT_EQ(store.entries(), Json::parse(pushed));
    auto change = [&](const std::string& key, Json value, bool exists) {
      return Json{
          {"event", "store://change"},
          {"payload",
           {{"path", store.file()}, {"resourceId", store.rid}, {"key", key}, {"value", value}, {"exists", exists}}}};
    };
    std::vector<Json> expected = {
        change("intervalTime", nullptr, false),
        change("autostart", true, true),
        change("url", "https://b.example", true),
        {{"event", "store://pushed"}, {"payload", {{"path", store.file()}, {"resourceId", store.rid}}}},
    };
    EXPECT_EQ(store.driver.events(), expected);
    // Taking it in wrote nothing: the file is still the other program's, byte for byte.
    EXPECT_EQ(read_file(store.dir / c.written), pushed);
  }
}

// An in-place writer is seen half done; the store reads once the changes have stopped for a while.
TEST(StorePush, AnInPlaceWriteIsReadOnceItHasSettled) {
  Opened store(kOpened);
  testing::internal::CaptureStderr();
  write_in_place(store.file(), R"({"url": )");
  Due first = store.armed();
  ASSERT_TRUE(first.has_value());
  store.driver.advance(kPushSettle - 50ms);
  EXPECT_EQ(store.entries(), Json::parse(kOpened));

  std::ofstream(store.file(), std::ios::app) << R"("https://b.example"})";
  Due again = store.rearmed(first);
  ASSERT_TRUE(again.has_value()) << "the second write was not seen";
  again = store.armed();
  // The wait began again at the last change.
  store.driver.advance(kPushSettle - 50ms);
  EXPECT_EQ(store.entries(), Json::parse(kOpened));
  store.driver.advance(std::chrono::duration_cast<std::chrono::milliseconds>(*again - store.driver.clock->now()));
  EXPECT_EQ(store.entries(), Json({{"url", "https://b.example"}}));
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
}

TEST(StorePush, TheStoresOwnWritesAreNoPushes) {
  struct Case {
    std::string name;
    Json options;
    std::function<void(Opened&)> write;
  };
  const std::vector<Case> cases = {
      {"save",
       {{"autoSave", false}},
       [](Opened& store) {
         store.call("set", {{"key", "url"}, {"value", "https://mine.example"}});
         EXPECT_TRUE(store.call("save").ok);
       }},
      {"automatic write",
       {{"autoSave", 100}},
       [](Opened& store) {
         store.call("set", {{"key", "url"}, {"value", "https://mine.example"}});
         store.driver.advance(100ms);
       }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Opened store(kOpened, c.options);
    c.write(store);
    ASSERT_EQ(Json::parse(*read_file(store.file())), Json({{"url", "https://mine.example"}}));
    // The watch sees the store's own write, and the store knows it for its own.
    store.settle();
    EXPECT_TRUE(store.pushes().empty());

    // The watch was working all along: another program's write right after is taken in.
    rename_into_place(store.file(), R"({"url": "https://theirs.example"})");
    store.settle();
    EXPECT_EQ(store.pushes().size(), 1u);
    EXPECT_EQ(store.entries(), Json({{"url", "https://theirs.example"}}));
    // The same settings written again in another layout are no news.
    write_in_place(store.file(), "{\n    \"url\": \"https://theirs.example\"\n}\n");
    store.settle();
    EXPECT_EQ(store.pushes().size(), 1u);
  }
}

TEST(StorePush, AnUnreadablePushChangesNothingAndIsNotWrittenOver) {
  struct Case {
    std::string name;
    void (*push)(const std::string&, const std::string&);
    std::string reason;
    std::string left;  // what listing() shows at the path
  };
  const std::string broken = R"({"url": "https://b.example")";
  const std::vector<Case> cases = {
      {"broken JSON written in place", write_in_place, "the store file does not hold a JSON object", "file " + broken},
      {"a FIFO renamed into place", fifo_into_place, "the store file is a FIFO, not a regular file", "fifo"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Opened store(kOpened);
    testing::internal::CaptureStderr();
    c.push(store.file(), broken);
    store.settle();
    EXPECT_EQ(store.entries(), Json::parse(kOpened));
    // More events of the same file (its mode changed) say nothing more.
    chmod(store.file().c_str(), 0640);
    store.settle();
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "cannot read store " + store.file() + ", written by another program: " + c.reason +
                  "; the settings stay as they were, and the file is not written over until it changes\n");
    EXPECT_TRUE(store.pushes().empty());

    const std::string refusal =
        "the store file was written by another program and cannot be read: " + c.reason + "; it is not written over";
    auto saved = store.call("save");
    EXPECT_FALSE(saved.ok);
    EXPECT_EQ(saved.value, refusal);
    // The exit save leaves it too, quietly while nothing set is lost by that, else saying so.
    EXPECT_EQ(store.driver.service.save_all(), std::vector<std::string>{});
    store.call("set", {{"key", "k"}, {"value", 1}});
    EXPECT_EQ(store.driver.service.save_all(),
              std::vector<std::string>{"failed to save store " + store.file() + " with error " + refusal});
    EXPECT_EQ(listing(store.dir.path()), (std::map<std::string, std::string>{{"store.json", c.left}}));

    // The next change is read again; what was set meanwhile stays.
    rename_into_place(store.file(), R"({"url": "https://c.example"})");
    store.settle();
    EXPECT_EQ(store.entries(), Json({{"k", 1}, {"url", "https://c.example"}}));
    EXPECT_EQ(store.pushes().size(), 1u);
    EXPECT_TRUE(store.call("save").ok);
    EXPECT_EQ(read_file(store.file()), encode_store({{"k", 1}, {"url", "https://c.example"}}));
  }
}

// Pushes the watch has not delivered yet (the main loop busy, the settle wait not over) are read by the
// write itself.
TEST(StorePush, WritesReadAnUnreadPushFirst) {
  const std::string saved = R"({"url": "https://a.example", "autostart": false, "intervalMin": "1",
                                "intervalTime": 60000, "power": false})";
  const std::string pushed = R"({"url": "https://pushed.example", "autostart": true, "intervalMin": "2",
                                 "intervalTime": 120000, "power": false, "screen": 2})";
  struct Case {
    std::string name;
    std::function<void(Opened&)> page;  // what the page did before the push
    bool exit;
    std::optional<Json> file;  // what the write leaves; nullopt: the pushed text as it was
  };
  const std::vector<Case> cases = {
      {"a page save keeps the keys the page set since",
       [](Opened& s) {
         s.call("set", {{"key", "url"}, {"value", "https://typed.example"}});
         s.call("set", {{"key", "intervalMin"}, {"value", "5"}});
       },
       false, updated(pushed, {{"url", "https://typed.example"}, {"intervalMin", "5"}})},
      {"the exit save after a saved switch writes the pushed values in the format",
       [](Opened& s) {
         s.call("set", {{"key", "power"}, {"value", true}});
         s.call("save");
       },
       true, Json::parse(pushed)},
      {"the exit save keeps an unsaved key and the pushed rest",
       [](Opened& s) {
         s.call("set", {{"key", "power"}, {"value", true}});
       },
       true, updated(pushed, {{"power", true}})},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Opened store(saved);
    c.page(store);
    write_in_place(store.file(), pushed);
    if (c.exit) {
      EXPECT_EQ(store.driver.service.save_all(), std::vector<std::string>{});
    } else {
      EXPECT_TRUE(store.call("save").ok);
      EXPECT_EQ(store.pushes().size(), 1u) << "the page hears of the push";
    }
    if (c.file) {
      EXPECT_EQ(read_file(store.file()), encode_store(c.file->get<Entries>()));
    } else {
      EXPECT_EQ(read_file(store.file()), pushed);
    }
  }
}

// Another program writes in the moment between the store's look at the file and its replace.
TEST(StorePush, APushDuringTheExitSaveIsNotWrittenOver) {
  const std::string pushed = R"({"url": "https://b.example"})";
  const std::string half = R"({"url": "https:)";
  struct Case {
    std::string name;
    std::function<void(const std::string& file)> write;
    std::string file;  // what the exit save leaves
    std::vector<std::string> failures;
  };
  const std::vector<Case> cases = {
      {"renamed into place",
       [&](const std::string& f) { rename_into_place(f, pushed); },
       encode_store({{"power", true}, {"url", "https://b.example"}}),
       {}},
      {"rewritten in place",
       [&](const std::string& f) { write_in_place(f, pushed); },
       encode_store({{"power", true}, {"url", "https://b.example"}}),
       {}},
      {"half rewritten in place",
       [&](const std::string& f) { write_in_place(f, half); },
       half,
       {"the store file was written by another program and cannot be read: the store file does not hold a JSON "
        "object; it is not written over"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Opened store(kOpened);
    int writes = 0;
    store.driver.service.set_replace_hook([&](const std::string& path) {
      EXPECT_EQ(path, store.file());
      if (writes++ == 0) c.write(path);
    });
    store.call("set", {{"key", "power"}, {"value", true}});
    auto failures = store.driver.service.save_all();
    for (auto& f : failures) f = f.substr(f.find(" with error ") + 12);
    EXPECT_EQ(failures, c.failures);
    EXPECT_EQ(listing(store.dir.path()), (std::map<std::string, std::string>{{"store.json", "file " + c.file}}));
  }
}

}  // namespace
}  // namespace vd::store::test
