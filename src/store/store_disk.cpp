/*
 * Turns the file at a path into store entries, or into the reason why it cannot be read as a
 * store.
 */
#include "store/store_disk.hpp"

namespace vd::store {

OpenedFile open_store_file(const std::string& path) {
  OpenedFile out;
  auto found = shell::read_safe_file(path, kStoreFileKind);
  if (found.text) {
    auto entries = decode_store(*found.text);
    if (entries) {
      out.entries = std::move(*entries);
      return out;
    }
    out.problem = entries.error();
  } else {
    out.problem = std::move(found.problem);
  }
  // A missing file is no problem, so it leaves empty entries and nothing to keep aside.
  if (out.problem) out.keep = found.identity;
  return out;
}

Result<Entries> read_store_file(const std::string& path) {
  auto text = shell::read_regular_file(path, kStoreFileKind);
  if (!text) return Result<Entries>::failure(text.error());
  return decode_store(*text);
}

}  // namespace vd::store
