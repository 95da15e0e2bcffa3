#pragma once

#include <cstddef>
#include <filesystem>
#include <string>
#include <vector>

#include "base/result.hpp"

namespace vd::embed {

inline constexpr int kWindowBits = 22;

struct GeneratedAsset {
  std::string key;  // "/" + path relative to the tree, "/" separators
  std::string content_type;
  std::size_t size;                   // bytes before compression
  std::vector<unsigned char> stream;  // one Brotli stream
};

struct AssetTree {
  std::vector<GeneratedAsset> assets;   // ascending by key, byte order
  std::vector<std::string> csp_hashes;  // "'sha256-<base64>'" of every .js file, in key order
};

// Reads and compresses every regular file below `root`.
Result<AssetTree> compress_tree(const std::filesystem::path& root);

std::vector<unsigned char> compress(const std::vector<unsigned char>& bytes);
std::string csp_hash(const std::vector<unsigned char>& bytes);

}  // namespace vd::embed
