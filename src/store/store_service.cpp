/*
 * Serves the page's store commands on one serial queue. handle() checks the arguments on the
 * caller's thread and queues the work, which finds its store by resource id and settles the reply.
 * Changes come back through on_change(), which emits an event and arms an automatic write; timers
 * and file watches only push further tasks to the same queue. The registry and the stores
 * therefore need no lock, as long as they are touched by queue tasks or after stop_queue() has
 * drained the queue. attach() must come before the first command.
 */
#include "store/store_service.hpp"

#include <glib.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <future>
#include <limits>

#include "bridge/events.hpp"
#include "bridge/resources.hpp"
#include "config/url.hpp"
#include "store/store_format.hpp"
#include "sys/main_queue.hpp"
#include "sys/task_runtime.hpp"

namespace vd::store {

namespace {

using shell::Outcome;

// Used when the options or their autoSave are left out, and when autoSave is true.
constexpr std::chrono::milliseconds kDefaultDelay{100};
// Keeps a deadline computed from any delay the page may name inside the clock's range.
constexpr std::chrono::milliseconds kLongestDelay = std::chrono::hours(24 * 365 * 100);
constexpr std::string_view kAutoSaveExpected = "a boolean or a whole number of milliseconds";
constexpr std::string_view kChangeEvent = "store://change";
constexpr std::string_view kPushedEvent = "store://pushed";

// Compares before it casts, since casting a double outside the range of int64 is undefined. The
// caller has already ruled out negative and non-finite numbers.
std::chrono::milliseconds clamp_delay(double ms) {
  if (ms >= static_cast<double>(kLongestDelay.count())) return kLongestDelay;
  return std::chrono::milliseconds(static_cast<std::int64_t>(ms));
}

// Nullopt inside a successful result means off, so false turns automatic saving off while 0 leaves
// it on with no delay. 250 and 250.0 both give 250 ms; 2.5 and "250" are reported as a mismatch,
// and -5 as an invalid value.
Result<AutoSave> parse_auto_save(const shell::Invocation& call) {
  auto args = call.args();
  const Json* options = args.optional("options");
  if (!options || options->is_null()) return AutoSave(kDefaultDelay);
  if (!options->is_object())
    return Result<AutoSave>::failure(args.mismatch("options", *options, "struct StoreOptions").error());
  auto found = options->find("autoSave");
  if (found == options->end()) return AutoSave(kDefaultDelay);
  const Json& v = *found;
  if (v.is_boolean()) return v.get<bool>() ? AutoSave(kDefaultDelay) : AutoSave();
  // Must come before the signed case below: is_number_integer() is true for unsigned numbers too,
  // and a huge one read as int64 could turn negative.
  if (v.is_number_unsigned()) return AutoSave(clamp_delay(static_cast<double>(v.get<std::uint64_t>())));
  if (v.is_number_float()) {
    double ms = v.get<double>();
    if (std::isfinite(ms) && ms >= 0 && std::floor(ms) == ms) return AutoSave(clamp_delay(ms));
  }
  if (v.is_number_integer()) {
    if (v.get<std::int64_t>() >= 0) return AutoSave(clamp_delay(static_cast<double>(v.get<std::int64_t>())));
    return Result<AutoSave>::failure(
        shell::invalid_args(call.command, "options",
                            "invalid value: " + shell::describe(v) + ", expected " + std::string(kAutoSaveExpected)));
  }
  return Result<AutoSave>::failure(args.mismatch("options", v, kAutoSaveExpected).error());
}

// True means that the reply has been rejected, so the caller must return at once and not settle it
// again.
template <class T>
bool refused(const shell::Reply& reply, const Result<T>& result) {
  if (result) return false;
  reply.reject(result.error());
  return true;
}

Outcome from_status(const Status& status) {
  return status ? Outcome::success(nullptr) : Outcome::error(status.error());
}

}  // namespace

// A relative path is put below the base and an absolute one replaces it: with base /data/app,
// "a.json" gives /data/app/a.json and "/srv/a.json" stays as it is. The result is also the
// registry key, so load and get_store must both come through here.
std::string resolve_store_path(const std::string& base, const std::string& path) {
  return (std::filesystem::path(base) / path).string();
}

std::optional<std::string> user_data_base(const std::string& identifier) {
  const char* data = g_get_user_data_dir();
  if (!data || !*data) return std::nullopt;
  return std::string(data) + "/" + identifier;
}

// An empty result means that there is no address to start with. Only the JSON boolean true counts
// as switched on: 1 or "true" compares unequal to it.
std::string address_at_start(const Store& store) {
  const auto [autostart, switched] = store.get("autostart");
  const auto [url, addressed] = store.get("url");
  if (!switched || autostart != true || !addressed || !url.is_string()) return {};
  const std::string address = url.get<std::string>();
  return config::is_web_address(address) ? address : std::string();
}

StoreService::StoreService(BaseDir base_dir, std::shared_ptr<Clock> clock)
    : base_dir_(std::move(base_dir)), clock_(std::move(clock)) {}

// Queued requests and waiting automatic writes refer to this service; the runtime outlives it.
StoreService::~StoreService() { stop_queue(); }

// Called by on_exit() and again by the destructor, and does nothing before attach(). Draining
// comes first, because after it no queue task runs that could use the registry at the same time as
// the loop below.
void StoreService::stop_queue() {
  if (!tasks_) return;
  tasks_->drain();
  // Nothing feeds the queue any more: page requests come from the main thread, which is here.
  stopped_ = true;
  for (const auto& [path, open] : registry_) {
    // Drops the waiting timers; with stopped_ set, on_change() arms no new ones.
    open.store->set_pending_write(nullptr);
    // The exit save looks at the file itself; nothing may be read behind its back.
    open.store->set_watch(nullptr);
  }
}

// Fills in the base folder and the settings callback only where none was given. Both must be in
// place before attach() makes the queue, since queue tasks read them.
Status StoreService::setup(shell::ServiceHost& app) {
  if (!base_dir_) {
    base_dir_ = [identifier = app.config().identity.identifier] { return user_data_base(identifier); };
  }
  shell::Events& events = app.events();
  if (!settings_heard_) {
    // Called from a queue task, so it hands its own copy of the entries to the main thread.
    settings_heard_ = [&app](const Entries& entries) {
      app.main_queue().post([&app, entries] { app.settings_heard(Json(entries)); });
    };
  }
  attach(
      app.resources(),
      [&events](std::string event, Json payload) { events.emit(std::move(event), std::move(payload)); }, app.tasks());
  return success();
}

void StoreService::attach(shell::ResourceTable& resources, Emit emit, shell::TaskRuntime& tasks) {
  resources_ = &resources;
  emit_ = std::move(emit);
  tasks_ = &tasks;
  // Null until here; open_ahead() and set_setting() test it to do nothing on a service that is not
  // attached.
  queue_ = tasks.serial_queue();
}

// False means that the command is none of the store's. True means that it was taken: bad arguments
// are rejected at once, anything else is answered later from the queue.
bool StoreService::handle(shell::Invocation& call) {
  const std::string& c = call.command;
  if (c == "load") {
    load(call);
  } else if (c == "get_store") {
    get_store(call);
  } else if (c == "get" || c == "has" || c == "delete") {
    keyed(call);
  } else if (c == "set") {
    set(call);
  } else if (c == "save" || c == "clear" || c == "reset" || c == "keys" || c == "values" || c == "entries" ||
             c == "length" || c == "reload") {
    whole(call);
  } else {
    return false;
  }
  return true;
}

void StoreService::load(shell::Invocation& call) {
  auto path = call.args().string("path");
  if (refused(call.reply, path)) return;
  auto auto_save = parse_auto_save(call);
  if (refused(call.reply, auto_save)) return;
  // The task owns its arguments and a copy of the reply, because it may run after `call` is gone.
  queue_->push([this, reply = call.reply, path = std::move(*path), auto_save = *auto_save] {
    auto rid = open(path, auto_save);
    if (rid) {
      reply.resolve(*rid);
    } else {
      reply.reject(rid.error());
    }
  });
}

// Opens nothing: the answer is the id of a store that is already open, or null.
void StoreService::get_store(shell::Invocation& call) {
  auto path = call.args().string("path");
  if (refused(call.reply, path)) return;
  queue_->push([this, reply = call.reply, path = std::move(*path)] {
    auto base = base_dir_ ? base_dir_() : std::nullopt;
    if (!base) {
      reply.reject("unknown path");
      return;
    }
    auto rid = find_open(resolve_store_path(*base, path));
    reply.resolve(rid ? Json(*rid) : Json(nullptr));
  });
}

void StoreService::keyed(shell::Invocation& call) {
  auto args = call.args();
  auto rid = args.u32("rid");
  if (refused(call.reply, rid)) return;
  auto key = args.string("key");
  if (refused(call.reply, key)) return;
  std::function<Outcome(Store&)> work;
  if (call.command == "get") {
    work = [key = *key](Store& store) {
      // The flag tells a stored null from a missing key: with {"a": null}, "a" answers [null,
      // true] and "b" answers [null, false].
      auto [value, exists] = store.get(key);
      return Outcome::success(Json::array({std::move(value), exists}));
    };
  } else if (call.command == "has") {
    work = [key = *key](Store& store) { return Outcome::success(store.has(key)); };
  } else {
    // Answers whether the key was there.
    work = [key = *key](Store& store) { return Outcome::success(store.remove(key)); };
  }
  with_store(call.reply, *rid, std::move(work));
}

void StoreService::set(shell::Invocation& call) {
  auto args = call.args();
  auto rid = args.u32("rid");
  if (refused(call.reply, rid)) return;
  auto key = args.string("key");
  if (refused(call.reply, key)) return;
  // Looked at in place: a value too deep to copy by recursion is refused before anything copies it.
  const Json* given = args.optional("value");
  // One level less than a file may have, because the store's own object adds one: 511 + 1 = 512,
  // which decode_store still accepts. A deeper value could be written but not read back.
  if (given && nests_deeper_than(*given, kMaxNesting - 1)) {
    call.reply.reject("the value nests deeper than " + std::to_string(kMaxNesting - 1) +
                      " levels of arrays and objects");
    return;
  }
  auto value = args.value("value");
  if (refused(call.reply, value)) return;
  // Mutable, so that the value can be moved on into the store instead of copied.
  with_store(call.reply, *rid, [key = std::move(*key), value = std::move(*value)](Store& store) mutable {
    store.set(key, std::move(value));
    return Outcome::success(nullptr);
  });
}

// Commands on a store as a whole. The last branch takes any other name for a reload, so a command
// added to the list in handle() needs its own branch here.
void StoreService::whole(shell::Invocation& call) {
  auto rid = call.args().u32("rid");
  if (refused(call.reply, rid)) return;
  const std::string& c = call.command;
  std::function<Outcome(Store&)> work;
  if (c == "save") {
    work = [](Store& store) { return from_status(store.write()); };
  } else if (c == "clear" || c == "reset") {
    // The store has no defaults to go back to, so a reset empties it like a clear.
    work = [](Store& store) {
      store.clear();
      return Outcome::success(nullptr);
    };
  } else if (c == "keys") {
    work = [](Store& store) { return Outcome::success(store.keys()); };
  } else if (c == "values") {
    work = [](Store& store) { return Outcome::success(store.values()); };
  } else if (c == "entries") {
    work = [](Store& store) {
      Json out = Json::array();
      // Pairs in an array, as in [["a", 1], ["b", 2]]. store.entries() returns copies, so moving
      // the values out leaves the store untouched.
      for (auto& [key, value] : store.entries()) out.push_back(Json::array({key, std::move(value)}));
      return Outcome::success(std::move(out));
    };
  } else if (c == "length") {
    work = [](Store& store) { return Outcome::success(store.size()); };
  } else {
    work = [](Store& store) { return from_status(store.reload()); };
  }
  with_store(call.reply, *rid, std::move(work));
}

// The id is looked up when the task runs, not when it is queued, so a store closed in between is
// reported as an invalid resource. The shared pointer keeps the store alive until the work is
// done.
void StoreService::with_store(const shell::Reply& reply, std::uint32_t rid, std::function<Outcome(Store&)> work) {
  queue_->push([this, reply, rid, work = std::move(work)] {
    auto store = resources_->get_as<Store>(rid);
    if (!store) {
      reply.reject(shell::invalid_resource(rid));
      return;
    }
    reply.settle(work(*store));
  });
}

// The id alone is not enough: the resource table must still hold this very store under it.
// Otherwise the stale entry is dropped, which changes the registry, so this too belongs on the
// queue.
std::optional<std::uint32_t> StoreService::find_open(const std::string& path) {
  auto it = registry_.find(path);
  if (it == registry_.end()) return std::nullopt;
  // A store the page closed is no longer open; a later load opens the file anew.
  if (resources_->get(it->second.rid) != it->second.store) {
    registry_.erase(it);
    return std::nullopt;
  }
  return it->second.rid;
}

// Runs as a queue task. A path that is already open gives the existing id, and `auto_save` is then
// ignored: the setting of the first open stands.
Result<std::uint32_t> StoreService::open(const std::string& path, AutoSave auto_save) {
  auto base = base_dir_ ? base_dir_() : std::nullopt;
  if (!base) return Result<std::uint32_t>::failure("unknown path");
  std::string resolved = resolve_store_path(*base, path);
  if (auto rid = find_open(resolved)) return *rid;

  auto store = std::make_shared<Store>(
      resolved, auto_save,
      [this](Store& s, const std::string& key, const Json* value, std::uint64_t gen) { on_change(s, key, value, gen); },
      [this](Store& s) { on_pushed(s); });
  // Looks at replace_hook_ in each write, so a hook set after the store was opened counts as well.
  store->set_replace_hook([this, resolved] {
    if (replace_hook_) replace_hook_(resolved);
  });
  store->read_at_open();  // never blocks: only a regular file is opened
  // A look that the watch asks for waits behind this task on the queue, so it finds the id set and
  // the store registered.
  watch(store);
  std::uint32_t rid = resources_->add(store);
  store->set_rid(rid);
  registry_[resolved] = {rid, std::move(store)};
  return rid;
}

// The observer of each store, run within the operation that made the change. `exists` lets a
// listener tell a key set to null from one that was removed, since both carry a null value.
void StoreService::on_change(Store& store, const std::string& key, const Json* value, std::uint64_t generation) {
  if (emit_) {
    emit_(std::string(kChangeEvent), Json{{"path", store.path()},
                                          {"resourceId", store.rid()},
                                          {"key", key},
                                          {"value", value ? *value : Json(nullptr)},
                                          {"exists", value != nullptr}});
  }
  if (!store.auto_save() || stopped_) return;
  // The timer fires on the clock's thread and only hands the write to the queue, where the generation
  // tells whether a later change or write made it moot.
  std::weak_ptr<Store> target = store.shared_from_this();
  // With a delay of 100 ms, changes at 0 and 60 ms lead to one write at about 160 ms, because the
  // second timer replaces the first. If a timer armed at generation 5 has already queued its write
  // and a save then raises the number to 6, that write does nothing.
  store.set_pending_write(clock_->after(*store.auto_save(), [queue = queue_, target, generation] {
    queue->push([target, generation] {
      if (auto live = target.lock()) live->write_if_unchanged_since(generation);
    });
  }));
}

// Comes after the change events of the file taken in, so a listener can treat it as their end.
void StoreService::on_pushed(Store& store) {
  if (emit_) emit_(std::string(kPushedEvent), Json{{"path", store.path()}, {"resourceId", store.rid()}});
  heard(store);
}

void StoreService::watch(const std::shared_ptr<Store>& store) {
  // The watch runs on the clock's thread and only hands the look to the queue, in order with the page's
  // requests; a store closed meanwhile is not looked at.
  std::weak_ptr<Store> target = store;
  // When start() gives no watch the store still works: each write looks at the file first and
  // takes in what another program put there.
  store->set_watch(FileWatch::start(store->path(), clock_, kPushSettle, [queue = queue_, target] {
    queue->push([target] {
      if (auto live = target.lock()) live->read_if_changed();
    });
  }));
}

// Blocks until the store is open, so it must not be called from a queue task, which would wait for
// itself. The wait is also what allows the task to refer to the caller's `path` and `address`.
std::string StoreService::open_ahead(const std::string& path) {
  if (!queue_) return {};
  std::promise<std::string> address;
  auto found = address.get_future();
  // Off, as the page opens its settings: it finds this store open and takes it as it is.
  queue_->push([this, &path, &address] {
    auto rid = open(path, AutoSave());
    auto store = rid ? resources_->get_as<Store>(*rid) : nullptr;
    if (store) {
      settings_path_ = store->path();
      heard(*store);
    }
    // Last, since the caller may return as soon as the value is set, and `path` and `address` go
    // with it.
    address.set_value(store ? address_at_start(*store) : std::string());
  });
  return found.get();
}

// Passes on a full copy of the entries, but only for the store that open_ahead() recorded as the
// settings.
void StoreService::heard(Store& store) {
  if (!settings_heard_ || store.path() != settings_path_) return;
  const auto entries = store.entries();
  settings_heard_(Entries(entries.begin(), entries.end()));
}

void StoreService::set_setting(std::string key, Json value) {
  if (!queue_) return;
  queue_->push([this, key = std::move(key), value = std::move(value)]() mutable {
    // Asks the registry directly and not find_open(), so a store that the page has closed is still
    // written while its entry stands. Without an entry the setting is dropped.
    auto found = registry_.find(settings_path_);
    if (found == registry_.end()) return;
    Store& store = *found->second.store;
    store.set(key, std::move(value));
    // Written at once, because open_ahead() opens this store with automatic saving off. After a
    // failure the value stays in the store for the next write, and is still announced below.
    if (auto written = store.write(); !written) {
      std::fprintf(stderr, "failed to save store %s with error %s\n", store.path().c_str(), written.error().c_str());
    }
    heard(store);
  });
}

std::vector<std::shared_ptr<Store>> StoreService::live_stores() {
  std::vector<std::shared_ptr<Store>> stores;
  for (const auto& [path, open] : registry_) {
    // Skips stores that the page has closed but whose registry entry has not been dropped yet.
    if (resources_->get(open.rid) == open.store) stores.push_back(open.store);
  }
  return stores;
}

// A store that fails does not keep the others from being written; each failure adds one text to
// the result.
std::vector<std::string> StoreService::save_all() {
  std::vector<std::string> failures;
  for (const auto& store : live_stores()) {
    auto written = store->write_at_exit();
    if (!written) failures.push_back("failed to save store " + store->path() + " with error " + written.error());
  }
  return failures;
}

// Draining also runs the requests already queued, so their changes are part of what is saved here.
void StoreService::on_exit() {
  // No automatic write may start once the stores are written for the last time.
  stop_queue();
  for (const auto& text : save_all()) std::fprintf(stderr, "%s\n", text.c_str());
}

}  // namespace vd::store
