#pragma once

#include <nlohmann/json.hpp>
#include <string>
#include <vector>

namespace vd::store::test {

// What the crash writer saves by turns: the same keys with different, large values, so that a kill
// often lands inside a write and a cut-off or mixed file would show.
inline std::vector<nlohmann::json> crash_contents() {
  std::vector<nlohmann::json> contents;
  for (char fill : {'a', 'b'}) {
    nlohmann::json list = nlohmann::json::array();
    for (int i = 0; i < 2000; ++i) list.push_back(fill == 'a' ? i : -i);
    contents.push_back({{"blob", std::string(400000, fill)}, {"list", list}, {"fill", std::string(1, fill)}});
  }
  return contents;
}

}  // namespace vd::store::test
