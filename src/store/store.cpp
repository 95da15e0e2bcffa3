#include "store/store.hpp"

#include <cstdio>

#include "shell/safe_file.hpp"

namespace vd::store {

Store::Store(std::string path, AutoSave auto_save, Observer observer)
    : path_(std::move(path)), auto_save_(auto_save), observer_(std::move(observer)) {}

void Store::read_at_open() {
  auto opened = open_store_file(path_);
  entries_ = std::move(opened.entries);
  keep_ = opened.keep;
  if (opened.problem) {
    std::fprintf(stderr, "cannot read store %s: %s; starting empty\n", path_.c_str(), opened.problem->c_str());
  }
}

Status Store::reload() {
  auto read = read_store_file(path_);
  if (!read) return failure(read.error());
  Entries fresh = std::move(*read);
  keep_.reset();  // the file now holds these entries, nothing unreadable is left to keep
  Entries old;
  old.swap(entries_);
  entries_ = std::move(fresh);
  ++generation_;
  for (const auto& [key, value] : old) {
    if (!entries_.contains(key)) changed(key, nullptr);
  }
  for (const auto& [key, value] : entries_) {
    auto before = old.find(key);
    if (before == old.end() || before->second != value) changed(key, &value);
  }
  return success();
}

std::pair<Json, bool> Store::get(const std::string& key) const {
  auto it = entries_.find(key);
  if (it == entries_.end()) return {Json(nullptr), false};
  return {it->second, true};
}

bool Store::has(const std::string& key) const {
  return entries_.contains(key);
}

void Store::set(const std::string& key, Json value) {
  auto& slot = entries_[key];
  slot = std::move(value);
  ++generation_;
  changed(key, &slot);
}

bool Store::remove(const std::string& key) {
  if (entries_.erase(key) == 0) return false;
  ++generation_;
  changed(key, nullptr);
  return true;
}

void Store::clear() {
  if (entries_.empty()) return;
  Entries old;
  old.swap(entries_);
  ++generation_;
  for (const auto& [key, value] : old) changed(key, nullptr);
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

std::vector<std::pair<std::string, Json>> Store::entries() const {
  return {entries_.begin(), entries_.end()};
}

std::size_t Store::size() const {
  return entries_.size();
}

Status Store::write() {
  ++generation_;
  pending_write_.reset();
  std::string kept_as;
  auto written = shell::write_safe_file(path_, encode_store(entries_), keep_, kept_as, kStoreFileKind);
  if (!kept_as.empty()) std::fprintf(stderr, "kept the unreadable store %s as %s\n", path_.c_str(), kept_as.c_str());
  return written;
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
