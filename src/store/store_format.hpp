#pragma once

#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

namespace vd::store {

using Json = nlohmann::json;
// Keys in byte order: the file then comes out the same for the same entries.
using Entries = Json::object_t;

// The settings file layout: "{}" when empty, else two-space indented members, nested object members
// in byte order of their keys, minimal string escapes, no trailing line break.
std::string encode_store(const Entries& entries);
std::string encode_value(const Json& value);

// The members of a file that holds one JSON object (a later duplicate key wins); nullopt otherwise.
std::optional<Entries> decode_store(std::string_view text);

}  // namespace vd::store
