#include "store/store.hpp"

#include <cstdio>

namespace vd::store {

namespace {

using shell::FileState;

// A file that other programs keep replacing while it is written gets this many tries.
constexpr int kWriteAttempts = 5;

std::string not_written_over(const std::string& reason) {
  return "the store file was written by another program and cannot be read: " + reason + "; it is not written over";
}

}  // namespace

Store::Store(std::string path, AutoSave auto_save, Observer observer, Pushed pushed)
    : path_(std::move(path)), auto_save_(auto_save), observer_(std::move(observer)), pushed_(std::move(pushed)) {}

void Store::read_at_open() {
  auto opened = open_store_file(path_);
  entries_ = std::move(opened.entries);
  keep_ = opened.keep;
  known_ = std::move(opened.found);
  if (opened.problem) {
    std::fprintf(stderr, "cannot read store %s: %s; starting empty\n", path_.c_str(), opened.problem->c_str());
  }
}

Status Store::reload() {
  auto found = look_at_store_file(path_);
  if (found.kind != FileState::Kind::Text) return failure(found.problem);
  auto read = decode_store(found.text);
  if (!read) return failure(read.error());
  keep_.reset();  // the file now holds these entries, nothing unreadable is left to keep
  known_ = std::move(found);
  unsaved_.clear();
  reported_.reset();
  replace_entries(std::move(*read));
  return success();
}

void Store::read_if_changed() {
  auto found = look_at_store_file(path_);
  // Our own write, or a removal: nothing to read. The next write puts the file back.
  if (found == known_ || found.kind == FileState::Kind::Absent) {
    reported_.reset();
    return;
  }
  auto taken = take(found);
  if (taken) {
    reported_.reset();
    return;
  }
  // Every further event of the same broken file would say it again.
  if (reported_ && *reported_ == found) return;
  reported_ = found;
  std::fprintf(stderr,
               "cannot read store %s, written by another program: %s; the settings stay as they were, and the file "
               "is not written over until it changes\n",
               path_.c_str(), taken.error().c_str());
}

Status Store::take(const FileState& found) {
  if (found.kind != FileState::Kind::Text) return failure(found.problem);
  auto read = decode_store(found.text);
  if (!read) return failure(read.error());
  Entries fresh = std::move(*read);
  // What was set here and not yet written is newer than anything the file can hold.
  for (const auto& key : unsaved_) {
    auto ours = entries_.find(key);
    if (ours != entries_.end()) {
      fresh[key] = ours->second;
    } else {
      fresh.erase(key);
    }
  }
  keep_.reset();  // whatever was unreadable at open has been replaced
  known_ = found;
  // The same settings in another layout are no news: the page would only load its address again.
  if (!replace_entries(std::move(fresh))) return success();
  // The changes arm an automatic write; with nothing of ours to add it would only rewrite their file.
  if (unsaved_.empty()) ++generation_;
  if (pushed_) pushed_(*this);
  return success();
}

bool Store::replace_entries(Entries fresh) {
  Entries old;
  old.swap(entries_);
  entries_ = std::move(fresh);
  ++generation_;
  bool any = false;
  for (const auto& [key, value] : old) {
    if (!entries_.contains(key)) {
      changed(key, nullptr);
      any = true;
    }
  }
  for (const auto& [key, value] : entries_) {
    auto before = old.find(key);
    if (before == old.end() || before->second != value) {
      changed(key, &value);
      any = true;
    }
  }
  return any;
}

std::pair<Json, bool> Store::get(const std::string& key) const {
  auto it = entries_.find(key);
  if (it == entries_.end()) return {Json(nullptr), false};
  return {it->second, true};
}

bool Store::has(const std::string& key) const { return entries_.contains(key); }

void Store::set(const std::string& key, Json value) {
  auto& slot = entries_[key];
  slot = std::move(value);
  unsaved_.insert(key);
  ++generation_;
  changed(key, &slot);
}

bool Store::remove(const std::string& key) {
  if (entries_.erase(key) == 0) return false;
  unsaved_.insert(key);
  ++generation_;
  changed(key, nullptr);
  return true;
}

void Store::clear() {
  if (entries_.empty()) return;
  Entries old;
  old.swap(entries_);
  ++generation_;
  for (const auto& [key, value] : old) {
    unsaved_.insert(key);
    changed(key, nullptr);
  }
}

std::vector<std::string> Store::keys() const {
  std::vector<std::string> out;
  out.reserve(entries_.size());
  for (const auto& [key, value] : entries_) out.push_back(key);
  return out;
}

std::vector<Json> Store::values() const {
  std::vector<Json> out;
  out.reserve(entries_.size());
  for (const auto& [key, value] : entries_) out.push_back(value);
  return out;
}

std::vector<std::pair<std::string, Json>> Store::entries() const { return {entries_.begin(), entries_.end()}; }

std::size_t Store::size() const { return entries_.size(); }

Status Store::write() { return write_file(false); }

Status Store::write_at_exit() { return write_file(true); }

Status Store::write_file(bool at_exit) {
  ++generation_;
  pending_write_.reset();
  for (int attempt = 0; attempt < kWriteAttempts; ++attempt) {
    auto found = look_at_store_file(path_);
    if (!(found == known_) && found.kind != FileState::Kind::Absent) {
      auto taken = take(found);
      if (!taken) {
        // Left for its writer to finish or mend; at exit nothing set here is lost by that.
        if (at_exit && unsaved_.empty()) return success();
        return failure(not_written_over(taken.error()));
      }
    }
    std::string content = encode_store(entries_);
    std::string kept_as;
    shell::ReplaceCheck check{replace_hook_, [&found](const FileState& replaced) { return replaced == found; }};
    auto written = shell::write_safe_file_checked(path_, content, keep_, kept_as, kStoreFileKind, check);
    if (!kept_as.empty()) std::fprintf(stderr, "kept the unreadable store %s as %s\n", path_.c_str(), kept_as.c_str());
    if (!written) return failure(written.error());
    if (*written) {
      known_ = FileState{FileState::Kind::Text, std::move(content), {}, {}, 0};
      unsaved_.clear();
      return success();
    }
    // Another program's file took the path while this one was written, and is back there: read it.
  }
  return failure("the store file kept being replaced by another program while it was written");
}

void Store::write_if_unchanged_since(std::uint64_t generation) {
  if (generation != generation_) return;
  // A failure leaves the entries for the next write.
  auto written = write();
  if (!written) std::fprintf(stderr, "failed to save store %s with error %s\n", path_.c_str(), written.error().c_str());
}

void Store::changed(const std::string& key, const Json* value) {
  if (observer_) observer_(*this, key, value, generation_);
}

}  // namespace vd::store
