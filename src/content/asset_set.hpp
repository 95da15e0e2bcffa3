#pragma once

#include <cstddef>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace vd::content {

inline constexpr std::string_view kScheme = "vellmark";
inline constexpr std::string_view kPageOrigin = "vellmark://localhost";

// One file of the web build; `data` is its Brotli stream of `size` bytes, which decodes to
// `decoded_size` bytes.
struct Asset {
  std::string_view key;
  std::string_view content_type;
  const unsigned char* data;
  std::size_t size;
  std::size_t decoded_size = 0;
};

// Read-only map from key ("/assets/x.js") to asset, fixed at build time.
class AssetSet {
 public:
  // Throws std::invalid_argument unless the keys are strictly ascending byte strings.
  AssetSet(std::span<const Asset> sorted_entries, std::vector<std::string> csp_hashes);

  const Asset* find(std::string_view key) const;  // nullptr when absent
  std::span<const Asset> entries() const { return entries_; }
  // "'sha256-...'" for every script of the set.
  std::span<const std::string> csp_hashes() const { return csp_hashes_; }

 private:
  std::span<const Asset> entries_;
  std::vector<std::string> csp_hashes_;
};

// The page's own files; defined by the source that embed_assets generates.
const AssetSet& embedded_assets();

}  // namespace vd::content
