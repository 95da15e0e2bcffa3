/*
 * Keeps the windows' states in one JSON object, an entry per label, in a file under the user's
 * data directory. Reading and writing share `decode`, which tells apart no file, a usable object
 * and a failure with its reason. A read turns a failure into a line on standard error and no
 * state, while a write starts again from an empty object. Each write reads the file afresh, so it
 * changes one entry and carries the others over.
 */
#include "display/window_state.hpp"

#include <glib.h>

#include <cstdio>
#include <exception>

#include "base/json.hpp"
#include "sys/safe_file.hpp"

namespace vd::shell {

namespace {

constexpr const char* kFileName = "window-state.json";
constexpr std::string_view kKind = "window state file";
// An entry is two levels deep; dumping a file nested far deeper would recurse as deep.
constexpr std::size_t kMaxNesting = 16;

// The file's object, null without a file, or why it cannot be used.
Result<Json> decode(const FoundFile& found) {
  // Neither text nor a problem means there is no file, which is no error: null lets callers tell
  // it from a broken one.
  if (!found.text) {
    if (found.problem) return Result<Json>::failure(*found.problem);
    return Json(nullptr);
  }
  // Measured on the text, before a Json exists, because the write dumps again whatever passes
  // here.
  if (json_text_nests_deeper_than(*found.text, kMaxNesting)) {
    return Result<Json>::failure("nests deeper than " + std::to_string(kMaxNesting) + " levels");
  }
  // The `false` turns parse exceptions off: broken text comes back as a discarded value, tested
  // next.
  Json json = Json::parse(*found.text, nullptr, false);
  if (json.is_discarded() || !json.is_object()) return Result<Json>::failure("not a JSON object");
  return json;
}

}  // namespace

std::string window_state_file(const std::string& identifier) {
  gchar* path = g_build_filename(g_get_user_data_dir(), identifier.c_str(), kFileName, nullptr);
  std::string file = path;
  g_free(path);
  return file;
}

std::optional<WindowState> read_window_state(const std::string& file, const std::string& label) {
  auto ignored = [&](const std::string& reason) {
    std::fprintf(stderr, "window state %s ignored: %s\n", file.c_str(), reason.c_str());
    return std::nullopt;
  };
  auto json = decode(read_safe_file(file, kKind));
  if (!json) return ignored(json.error());
  if (json->is_null() || !json->contains(label)) return std::nullopt;
  // A missing key, a value of the wrong type or an entry that is not an object throws here, and
  // the whole entry is then ignored.
  try {
    const Json& entry = json->at(label);
    WindowState state{entry.at("width").get<int>(), entry.at("height").get<int>(), entry.at("maximized").get<bool>(),
                      entry.at("fullscreen").get<bool>()};
    if (state.width <= 0 || state.height <= 0) return ignored("no size");
    return state;
  } catch (const std::exception& error) {
    return ignored(error.what());
  }
}

Status write_window_state(const std::string& file, const std::string& label, const WindowState& state) {
  auto found = read_safe_file(file, kKind);
  auto decoded = decode(found);
  Json json = Json::object();
  std::optional<FileIdentity> keep;
  // After a failure `json` stays empty, so the new file holds this label alone. Without a file
  // `keep` stays unset too.
  if (!decoded) {
    keep = found.identity;  // reported when read at start; kept aside before it is replaced
  } else if (decoded->is_object()) {
    json = std::move(*decoded);
  }
  // Replaces the label's whole entry, or adds it when there is none.
  json[label] = {{"width", state.width},
                 {"height", state.height},
                 {"maximized", state.maximized},
                 {"fullscreen", state.fullscreen}};
  std::string kept_as;
  auto written = write_safe_file(file, json.dump(2) + "\n", keep, kept_as, kKind);
  if (!written) std::fprintf(stderr, "window state %s not written: %s\n", file.c_str(), written.error().c_str());
  return written;
}

}  // namespace vd::shell
