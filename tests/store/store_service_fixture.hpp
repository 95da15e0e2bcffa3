/*
 * Gives each store test a driver whose data directory lies in a fresh temporary folder, with
 * helpers that check answers and saved files. A test usually opens a store with `load`, sends
 * further commands with the id it got, and compares the outcomes or reads the file back.
 */
#pragma once

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "store/store_format.hpp"
#include "store_driver.hpp"
#include "temp_dir.hpp"

namespace vd::store::test {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

inline Json file_json(const std::string& path) {
  auto text = read_file(path);
  if (!text) return nullptr;
  // With exceptions off, malformed text gives a discarded value; a file that cannot be opened
  // gives null instead.
  return Json::parse(*text, nullptr, false);
}

inline void expect_ok(const Outcome& outcome, const Json& value) {
  EXPECT_TRUE(outcome.ok) << outcome.value.dump();
  EXPECT_EQ(outcome.value, value);
}

inline void expect_error(const Outcome& outcome, const std::string& text) {
  EXPECT_FALSE(outcome.ok) << outcome.value.dump();
  EXPECT_EQ(outcome.value, Json(text));
}

class StoreServiceTest : public ::testing::Test {
 protected:
  // Relative store paths go below <tmp>/data/app, which does not exist yet.
  std::string base() const { return tmp / "data/app"; }

  std::uint32_t load(const std::string& path, Json options = nullptr) {
    Json args{{"path", path}};
    if (!options.is_null()) args["options"] = options;
    auto outcome = driver.call("load", args);
    EXPECT_TRUE(outcome.ok) << outcome.value.dump();
    return outcome.ok ? outcome.value.get<std::uint32_t>() : 0;
  }

  TempDir tmp;
  // Declared after `tmp`, so the folder behind base() exists before the driver and is removed only
  // after the driver is gone.
  StoreDriver driver{[this] { return std::optional<std::string>(base()); }};
};

}  // namespace vd::store::test
