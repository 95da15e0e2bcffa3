#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "base/json.hpp"
#include "base/result.hpp"

namespace vd::store {

// Keys in byte order: the file then comes out the same for the same entries.
using Entries = Json::object_t;

// The settings file layout: "{}" when empty, else two-space indented members, nested object members
// in byte order of their keys, minimal string escapes, no trailing line break.
std::string encode_store(const Entries& entries);
std::string encode_value(const Json& value);

// Levels of arrays and objects a store file may nest, its own object included: far above any settings,
// and low enough that copying, encoding and freeing a value by recursion stays well inside a stack.
inline constexpr std::size_t kMaxNesting = 512;

// The members of a file that holds one JSON object nested no deeper than kMaxNesting (a later duplicate
// key wins); otherwise the reason.
Result<Entries> decode_store(std::string_view text);

// Whether `value` nests more than `levels` arrays and objects; looks without recursion.
bool nests_deeper_than(const Json& value, std::size_t levels);

}  // namespace vd::store
