/*
 * Maps numeric ids to shared objects under one mutex, so a page can name an object by number.
 */
#include "bridge/resources.hpp"

namespace vd::shell {

std::uint32_t ResourceTable::add(std::shared_ptr<Resource> resource) {
  std::lock_guard lock(mutex_);
  // Skips ids still in use once the counter has wrapped around.
  while (live_.count(next_) != 0) ++next_;
  std::uint32_t rid = next_++;
  live_.emplace(rid, std::move(resource));
  return rid;
}

std::shared_ptr<Resource> ResourceTable::get(std::uint32_t rid) const {
  std::lock_guard lock(mutex_);
  auto it = live_.find(rid);
  // The caller shares ownership, so the object survives a close while it is in use.
  return it == live_.end() ? nullptr : it->second;
}

bool ResourceTable::close(std::uint32_t rid) {
  std::shared_ptr<Resource> released;
  {
    std::lock_guard lock(mutex_);
    auto it = live_.find(rid);
    if (it == live_.end()) return false;
    released = std::move(it->second);
    live_.erase(it);
  }
  return true;  // the object dies here, outside the lock
}

void ResourceTable::clear() {
  // Declared before the lock and so destroyed after its release: the objects die without the mutex
  // held.
  std::map<std::uint32_t, std::shared_ptr<Resource>> released;
  std::lock_guard lock(mutex_);
  released.swap(live_);
}

std::string invalid_resource(std::uint32_t rid) { return "The resource id " + std::to_string(rid) + " is invalid."; }

}  // namespace vd::shell
