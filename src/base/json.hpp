#pragma once

#include <cstddef>
#include <nlohmann/json.hpp>
#include <string_view>

namespace vd {

// Every JSON value of the host: the page's arguments and answers, the scopes, the store's file.
using Json = nlohmann::json;

// Whether JSON `text` holds more than `levels` arrays and objects one inside the other. Counted on the
// text, before anything is built from it: copying, encoding and freeing a value recurse, so no value
// nested deeper than a known limit may ever be made.
inline bool json_text_nests_deeper_than(std::string_view text, std::size_t levels) {
  std::size_t depth = 0;
  bool in_string = false, escaped = false;
  for (char c : text) {
    if (in_string) {
      if (escaped) {
        escaped = false;
      } else if (c == '\\') {
        escaped = true;
      } else if (c == '"') {
        in_string = false;
      }
    } else if (c == '"') {
      in_string = true;
    } else if (c == '[' || c == '{') {
      if (++depth > levels) return true;
    } else if ((c == ']' || c == '}') && depth > 0) {
      --depth;
    }
  }
  return false;
}

}  // namespace vd
