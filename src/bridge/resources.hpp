#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <string>

namespace vd::shell {

// A host object the page holds by number.
class Resource {
 public:
  virtual ~Resource() = default;
};

// Resource ids: unsigned 32-bit, unique among the live objects.
class ResourceTable {
 public:
  std::uint32_t add(std::shared_ptr<Resource> resource);
  std::shared_ptr<Resource> get(std::uint32_t rid) const;
  template <class T>
  std::shared_ptr<T> get_as(std::uint32_t rid) const {
    return std::dynamic_pointer_cast<T>(get(rid));
  }
  // False when no live object has that id.
  bool close(std::uint32_t rid);
  void clear();

 private:
  mutable std::mutex mutex_;
  std::map<std::uint32_t, std::shared_ptr<Resource>> live_;
  std::uint32_t next_ = 1;
};

// "The resource id N is invalid."
std::string invalid_resource(std::uint32_t rid);

}  // namespace vd::shell
