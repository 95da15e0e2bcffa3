// Build step: compresses the web build output into a C++ source for vd_assets.
#include <cstdio>
#include <exception>

#include "embed/asset_tree.hpp"
#include "embed/source_writer.hpp"

// Exits with 2 for wrong arguments and 1 for a failed run.
int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: embed_assets <dist dir> <out.cpp>\n");
    return 2;
  }
  try {
    const auto tree = vd::embed::compress_tree(argv[1]);
    if (!tree) {
      std::fprintf(stderr, "embed_assets: %s\n", tree.error().c_str());
      return 1;
    }
    // An empty folder counts as a failure and leaves an existing output file as it was.
    if (tree->assets.empty()) {
      std::fprintf(stderr, "embed_assets: no files in %s\n", argv[1]);
      return 1;
    }
    const auto written = vd::embed::write_if_changed(argv[2], vd::embed::render_source(*tree));
    // This tests whether the write failed; an output file that was already up to date still ends
    // in status 0.
    if (!written) {
      std::fprintf(stderr, "embed_assets: %s\n", written.error().c_str());
      return 1;
    }
  } catch (const std::exception& e) {
    std::fprintf(stderr, "embed_assets: %s\n", e.what());
    return 1;
  }
  return 0;
}
