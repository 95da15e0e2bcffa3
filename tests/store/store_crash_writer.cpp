// Saves a store over and over, by turns with each of the crash contents, until it is killed.
#include <cstdio>

#include "crash_contents.hpp"
#include "store_driver.hpp"

int main(int argc, char** argv) {
  using namespace vd::store::test;
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s DIRECTORY\n", argv[0]);
    return 2;
  }
  std::string dir = argv[1];
  StoreDriver driver([dir] { return std::optional<std::string>(dir); });
  auto opened = driver.call("load", {{"path", "crash.json"}, {"options", {{"autoSave", false}}}});
  if (!opened.ok) return 1;
  auto rid = opened.value;
  auto contents = crash_contents();
  for (std::size_t round = 0;; ++round) {
    for (const auto& [key, value] : contents[round % contents.size()].items()) {
      driver.send("set", {{"rid", rid}, {"key", key}, {"value", value}});
    }
    auto saved = driver.call("save", {{"rid", rid}});
    if (!saved.ok) {
      std::fprintf(stderr, "%s\n", saved.value.dump().c_str());
      return 1;
    }
  }
}
