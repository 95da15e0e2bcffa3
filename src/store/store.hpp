#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "base/result.hpp"
#include "shell/resources.hpp"
#include "shell/clock.hpp"
#include "store/store_disk.hpp"
#include "store/store_format.hpp"

namespace vd::store {

using shell::Clock;
using shell::main_loop_clock;

using AutoSave = std::optional<std::chrono::milliseconds>;  // nullopt: off

// One open store: its resolved path, its entries and its automatic-save setting. The store belongs to
// the service's serial queue: it is only used by tasks on that queue, one whole operation at a time (and
// at exit by the main thread, once the queue has run dry for good), so it takes no lock.
class Store : public shell::Resource, public std::enable_shared_from_this<Store> {
 public:
  // Called for each change, in change order; `value` is null when the key went
  // away. `generation` is what an automatic write armed now must find to go ahead.
  using Observer =
      std::function<void(Store& store, const std::string& key, const Json* value, std::uint64_t generation)>;

  Store(std::string path, AutoSave auto_save, Observer observer);

  const std::string& path() const { return path_; }
  AutoSave auto_save() const { return auto_save_; }
  std::uint32_t rid() const { return rid_; }
  void set_rid(std::uint32_t rid) { rid_ = rid; }  // once, before the store is handed out

  // Fills the entries from the file. A file that cannot be read leaves the store empty, with one line on
  // standard error, and is kept aside by the first write.
  void read_at_open();
  // Replaces the entries with the file's, announcing what differs. On failure the entries stay.
  Status reload();

  std::pair<Json, bool> get(const std::string& key) const;
  bool has(const std::string& key) const;
  void set(const std::string& key, Json value);
  bool remove(const std::string& key);
  void clear();
  std::vector<std::string> keys() const;
  std::vector<Json> values() const;
  std::vector<std::pair<std::string, Json>> entries() const;
  std::size_t size() const;

  // Writes all entries to the file; also drops a waiting automatic write.
  Status write();
  // The automatic write now waiting; a new one replaces it.
  void set_pending_write(std::unique_ptr<Clock::Timer> timer) { pending_write_ = std::move(timer); }
  // The automatic write armed at `generation`: skipped when a change or a write came since. Nobody
  // waits for it, so its failure goes to standard error.
  void write_if_unchanged_since(std::uint64_t generation);

 private:
  void changed(const std::string& key, const Json* value);

  const std::string path_;
  const AutoSave auto_save_;
  const Observer observer_;
  std::uint32_t rid_ = 0;
  Entries entries_;
  std::optional<shell::FileIdentity> keep_;  // the unreadable file found at open, until it is kept aside
  std::uint64_t generation_ = 0;
  std::unique_ptr<Clock::Timer> pending_write_;
};

}  // namespace vd::store
