/*
 * Turns a folder into a sorted list of Brotli streams with their keys, types and original sizes,
 * plus script hashes for a content security policy. compress_tree() first collects and sorts the
 * paths, then reads, hashes and compresses one file at a time. Folder and read errors come back as
 * a failed Result, while encoder failures are thrown.
 */
#include "embed/asset_tree.hpp"

#include <brotli/encode.h>
#include <glib.h>

#include <algorithm>
#include <memory>
#include <stdexcept>
#include <system_error>

#include "content/content_type.hpp"

namespace vd::embed {
namespace fs = std::filesystem;

std::vector<unsigned char> compress(const std::vector<unsigned char>& bytes) {
  std::unique_ptr<BrotliEncoderState, void (*)(BrotliEncoderState*)> state(
      BrotliEncoderCreateInstance(nullptr, nullptr, nullptr), BrotliEncoderDestroyInstance);
  if (!state) throw std::bad_alloc();
  BrotliEncoderSetParameter(state.get(), BROTLI_PARAM_QUALITY, BROTLI_MAX_QUALITY);
  BrotliEncoderSetParameter(state.get(), BROTLI_PARAM_LGWIN, kWindowBits);
  BrotliEncoderSetParameter(state.get(), BROTLI_PARAM_SIZE_HINT, static_cast<std::uint32_t>(bytes.size()));

  // The extra 1024 bytes keep the buffer non-empty even when the bound is 0, as Brotli reports on
  // overflow; doubling a size of 0 would never grow it.
  std::vector<unsigned char> out(BrotliEncoderMaxCompressedSize(bytes.size()) + 1024);
  const std::uint8_t* next_in = bytes.data();
  std::size_t avail_in = bytes.size();
  std::uint8_t* next_out = out.data();
  std::size_t avail_out = out.size();
  while (!BrotliEncoderIsFinished(state.get())) {
    if (avail_out == 0) {
      const std::size_t used = out.size();
      out.resize(used * 2);
      // resize() may move the buffer, so the write position is rebuilt from the offset: a full
      // 1024 bytes become 2048 with 1024 free.
      next_out = out.data() + used;
      avail_out = out.size() - used;
    }
    // All input is present from the start, so each call asks to finish. The loop goes on after
    // avail_in reaches 0, until the encoder has handed out its last bytes.
    if (!BrotliEncoderCompressStream(state.get(), BROTLI_OPERATION_FINISH, &avail_in, &next_in, &avail_out, &next_out,
                                     nullptr)) {
      throw std::runtime_error("Brotli encoder failed");
    }
  }
  out.resize(out.size() - avail_out);
  return out;
}

std::string csp_hash(const std::vector<unsigned char>& bytes) {
  // GLib reads length as the room in digest and sets it to the bytes written.
  gsize length = 32;
  guint8 digest[32];
  GChecksum* sum = g_checksum_new(G_CHECKSUM_SHA256);
  g_checksum_update(sum, bytes.data(), static_cast<gssize>(bytes.size()));
  g_checksum_get_digest(sum, digest, &length);
  g_checksum_free(sum);
  gchar* b64 = g_base64_encode(digest, length);
  std::string text = "'sha256-" + std::string(b64) + "'";
  g_free(b64);
  return text;
}

namespace {

Result<std::vector<unsigned char>> read_file(const fs::path& path) {
  gchar* data = nullptr;
  gsize length = 0;
  GError* error = nullptr;
  if (!g_file_get_contents(path.c_str(), &data, &length, &error)) {
    std::string message = error->message;
    g_error_free(error);
    return Result<std::vector<unsigned char>>::failure(message);
  }
  std::vector<unsigned char> bytes(data, data + length);
  g_free(data);
  return bytes;
}

}  // namespace

Result<AssetTree> compress_tree(const fs::path& root) {
  std::error_code ec;
  if (!fs::is_directory(root, ec)) return Result<AssetTree>::failure("not a directory: " + root.string());

  std::vector<std::pair<std::string, fs::path>> files;
  // A failed step also ends the loop, so ec is checked afterwards to tell an error from a
  // completed walk.
  for (fs::recursive_directory_iterator it(root, ec), end; !ec && it != end; it.increment(ec)) {
    if (!it->is_regular_file(ec)) continue;
    files.emplace_back("/" + it->path().lexically_relative(root).generic_string(), it->path());
  }
  if (ec) return Result<AssetTree>::failure("cannot walk " + root.string() + ": " + ec.message());
  // Directory order is unspecified; sorting by key makes the result repeatable.
  std::sort(files.begin(), files.end());

  AssetTree tree;
  for (const auto& [key, path] : files) {
    auto bytes = read_file(path);
    if (!bytes) return Result<AssetTree>::failure(bytes.error());
    const std::string type(content::content_type_for(key));
    // The hash covers the uncompressed bytes, since a browser checks the script after decoding it.
    if (type == "text/javascript") tree.csp_hashes.push_back(csp_hash(*bytes));
    tree.assets.push_back({key, type, bytes->size(), compress(*bytes)});
  }
  return tree;
}

}  // namespace vd::embed
