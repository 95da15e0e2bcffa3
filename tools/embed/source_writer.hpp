#pragma once

#include <filesystem>
#include <string>

#include "base/result.hpp"
#include "embed/asset_tree.hpp"

namespace vd::embed {

// C++ source that defines vd::content::embedded_assets() over the tree's streams.
std::string render_source(const AssetTree& tree);

// Leaves the file (and its time stamp) alone when it already holds `text`,
// so an unchanged page does not recompile the generated source.
Result<bool> write_if_changed(const std::filesystem::path& path, const std::string& text);

}  // namespace vd::embed
