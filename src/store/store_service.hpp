#pragma once

#include <functional>
#include <map>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "bridge/resources.hpp"
#include "bridge/service.hpp"
#include "store/store.hpp"
#include "sys/clock.hpp"
#include "sys/task_runtime.hpp"

namespace vd::store {

// How long a store's file must stay unchanged before a change by another program is read: a file
// rewritten in place is half done while its writer is still at it.
inline constexpr std::chrono::milliseconds kPushSettle{300};

// The "store" service: named stores kept in memory and written as JSON files below the application
// data directory. Requests run on one serial queue, so they are carried out in the order issued; the
// queue also owns the registry and the stores, which therefore take no locks. Each open store's file is
// watched: what another program writes there is read on the queue too, and the page hears
// "store://pushed" once it has been taken in.
class StoreService : public shell::Service {
 public:
  // The directory relative store paths go below; nullopt when it cannot be determined.
  using BaseDir = std::function<std::optional<std::string>()>;
  using Emit = std::function<void(std::string event, Json payload)>;

  // Without a base directory, setup() uses the user data directory and the application identifier.
  // Automatic writes wait on `clock`, the main loop's unless given.
  explicit StoreService(BaseDir base_dir = {}, std::shared_ptr<Clock> clock = main_loop_clock());
  ~StoreService() override;

  std::string_view name() const override { return "store"; }
  Status setup(shell::ServiceHost& app) override;
  bool handle(shell::Invocation& call) override;
  void on_exit() override;

  // What setup takes from the application; tests hand these in themselves.
  void attach(shell::ResourceTable& resources, Emit emit, shell::TaskRuntime& tasks);

  // Opens the store at `path` ahead of the page, so that the page's `load` finds it open and the file is
  // read once, by the store's reader, which never blocks on a FIFO or a device. Returns the address its
  // settings switch the display on with at start (address_at_start). Main thread; waits for the queue.
  std::string open_ahead(const std::string& path);

  // Hears the entries of the store opened ahead, the page's settings, whenever they are read: at its
  // open, after each push taken in, and after set_setting. On the queue's thread. Set before open_ahead;
  // setup() hands them to the application's main thread unless a test set its own.
  using SettingsHeard = std::function<void(const Entries& entries)>;
  void on_settings(SettingsHeard heard) { settings_heard_ = std::move(heard); }
  // Sets one entry of the settings opened ahead and saves them, as the page's set and save do: from
  // outside the page (a remote action). A failed save goes to standard error. Does not wait.
  void set_setting(std::string key, Json value);

  // Writes every open store; the texts of the failed writes. Main thread, once the queue has run dry.
  std::vector<std::string> save_all();

  // Runs in every write of a store just before the new content replaces the file, with the store's path.
  // For tests, to write the file as another program would at the worst moment; set while nothing runs.
  void set_replace_hook(std::function<void(const std::string& path)> hook) { replace_hook_ = std::move(hook); }

 private:
  struct Open {
    std::uint32_t rid;
    std::shared_ptr<Store> store;
  };

  Result<std::uint32_t> open(const std::string& path, AutoSave auto_save);
  std::optional<std::uint32_t> find_open(const std::string& path);
  std::vector<std::shared_ptr<Store>> live_stores();
  // Lets queued work finish and keeps automatic writes from starting again.
  void stop_queue();
  void on_change(Store& store, const std::string& key, const Json* value, std::uint64_t generation);
  void on_pushed(Store& store);
  // Tells settings_heard_ of `store` when it is the settings opened ahead.
  void heard(Store& store);
  // Watches the store's file; what settles there is looked at on the queue.
  void watch(const std::shared_ptr<Store>& store);
  // Runs `work` in issue order on the store behind `rid`, or refuses an id that is not a live store.
  void with_store(const shell::Reply& reply, std::uint32_t rid, std::function<shell::Outcome(Store&)> work);

  void load(shell::Invocation& call);
  void get_store(shell::Invocation& call);
  void keyed(shell::Invocation& call);
  void set(shell::Invocation& call);
  void whole(shell::Invocation& call);

  BaseDir base_dir_;
  shell::ResourceTable* resources_ = nullptr;
  Emit emit_;
  shell::TaskRuntime* tasks_ = nullptr;
  std::shared_ptr<shell::TaskRuntime::SerialQueue> queue_;
  std::shared_ptr<Clock> clock_;
  bool stopped_ = false;  // main thread, once the queue has run dry
  std::map<std::string, Open> registry_;
  std::function<void(const std::string& path)> replace_hook_;
  std::string settings_path_;  // the store opened ahead, once it is
  SettingsHeard settings_heard_;
};

// The request's path below `base` ("a/../b" is kept as it is); an absolute path stands for itself.
std::string resolve_store_path(const std::string& base, const std::string& path);

// The user data directory ($XDG_DATA_HOME, else ~/.local/share) and the identifier; nullopt if unknown.
std::optional<std::string> user_data_base(const std::string& identifier);

// The address a store's settings switch the display on with at start: its "url" when "autostart" is
// true and the url is an http or https address; empty otherwise.
std::string address_at_start(const Store& store);

}  // namespace vd::store
