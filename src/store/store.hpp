#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "base/result.hpp"
#include "bridge/resources.hpp"
#include "store/file_watch.hpp"
#include "store/store_disk.hpp"
#include "store/store_format.hpp"
#include "sys/clock.hpp"
#include "sys/safe_file.hpp"

namespace vd::store {

using shell::Clock;
using shell::main_loop_clock;

using AutoSave = std::optional<std::chrono::milliseconds>;  // nullopt: off

// One open store: its resolved path, its entries and its automatic-save setting. The store belongs to
// the service's serial queue: it is only used by tasks on that queue, one whole operation at a time (and
// at exit by the main thread, once the queue has run dry for good), so it takes no lock.
//
// Other programs may write the file too (configuration management pushing settings). The store keeps
// what the file held when it last read or wrote it: anything else found there later is another
// program's, and is read before anything is written over it.
class Store : public shell::Resource, public std::enable_shared_from_this<Store> {
 public:
  // Called for each change, in change order; `value` is null when the key went
  // away. `generation` is what an automatic write armed now must find to go ahead.
  using Observer =
      std::function<void(Store& store, const std::string& key, const Json* value, std::uint64_t generation)>;
  // Called once a file another program wrote has been taken in, after its changes (when it had any).
  using Pushed = std::function<void(Store& store)>;

  Store(std::string path, AutoSave auto_save, Observer observer, Pushed pushed = {});

  const std::string& path() const { return path_; }
  AutoSave auto_save() const { return auto_save_; }
  std::uint32_t rid() const { return rid_; }
  void set_rid(std::uint32_t rid) { rid_ = rid; }  // once, before the store is handed out

  // Fills the entries from the file. A file that cannot be read leaves the store empty, with one line on
  // standard error, and is kept aside by the first write.
  void read_at_open();
  // Replaces the entries with the file's, announcing what differs. On failure the entries stay.
  Status reload();
  // Takes in the file when another program has changed it since the store last read or wrote it. Keys
  // set here and not written since keep their values. A file that cannot be read changes nothing, is
  // named on standard error once, and is not written over while it is there.
  void read_if_changed();

  std::pair<Json, bool> get(const std::string& key) const;
  bool has(const std::string& key) const;
  void set(const std::string& key, Json value);
  bool remove(const std::string& key);
  void clear();
  std::vector<std::string> keys() const;
  std::vector<Json> values() const;
  std::vector<std::pair<std::string, Json>> entries() const;
  std::size_t size() const;

  // Writes all entries to the file; also drops a waiting automatic write. Another program's file found
  // there is taken in first (as read_if_changed does); one that cannot be read fails the write.
  Status write();
  // The exit save: as write, also over a file that holds the same entries in another layout, but leaves
  // a pushed file that cannot be read alone when nothing set here is unsaved.
  Status write_at_exit();
  // The automatic write now waiting; a new one replaces it.
  void set_pending_write(std::unique_ptr<Clock::Timer> timer) { pending_write_ = std::move(timer); }
  // The automatic write armed at `generation`: skipped when a change or a write came since. Nobody
  // waits for it, so its failure goes to standard error.
  void write_if_unchanged_since(std::uint64_t generation);

  // What tells the store that the file changed; destroying it ends the watch.
  void set_watch(std::unique_ptr<FileWatch> watch) { watch_ = std::move(watch); }
  // Runs in every write just before the new content replaces the file. For tests: another writer's turn.
  void set_replace_hook(std::function<void()> hook) { replace_hook_ = std::move(hook); }

 private:
  Status write_file(bool at_exit);
  // Takes in what another program put at the path; the reason when it cannot be read.
  Status take(const shell::FileState& found);
  // Whether anything differed.
  bool replace_entries(Entries fresh);
  void changed(const std::string& key, const Json* value);

  const std::string path_;
  const AutoSave auto_save_;
  const Observer observer_;
  const Pushed pushed_;
  std::uint32_t rid_ = 0;
  Entries entries_;
  std::optional<shell::FileIdentity> keep_;   // the unreadable file found at open, until it is kept aside
  shell::FileState known_;                    // what the file held when last read or written here
  std::set<std::string> unsaved_;             // keys changed here since the last write
  std::optional<shell::FileState> reported_;  // the unreadable pushed file named on standard error
  std::uint64_t generation_ = 0;
  std::unique_ptr<Clock::Timer> pending_write_;
  std::function<void()> replace_hook_;
  std::unique_ptr<FileWatch> watch_;  // last: it ends before anything it reaches
};

}  // namespace vd::store
