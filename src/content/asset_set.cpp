/*
 * Keeps a view of the caller's sorted table, not a copy, so the table must outlive the set and the
 * pointers find() returns; the order checked at construction is what lets find() search by halves.
 */
#include "content/asset_set.hpp"

#include <algorithm>
#include <stdexcept>
#include <utility>

namespace vd::content {

AssetSet::AssetSet(std::span<const Asset> sorted_entries, std::vector<std::string> csp_hashes)
    : entries_(sorted_entries), csp_hashes_(std::move(csp_hashes)) {
  // Equal neighbours count as unordered too, so a duplicate key throws.
  const auto unordered = std::adjacent_find(entries_.begin(), entries_.end(),
                                            [](const Asset& a, const Asset& b) { return !(a.key < b.key); });
  if (unordered != entries_.end()) throw std::invalid_argument("asset keys not sorted: " + std::string(unordered->key));
}

const Asset* AssetSet::find(std::string_view key) const {
  const auto it = std::lower_bound(entries_.begin(), entries_.end(), key,
                                   [](const Asset& a, std::string_view k) { return a.key < k; });
  return it != entries_.end() && it->key == key ? &*it : nullptr;
}

}  // namespace vd::content
