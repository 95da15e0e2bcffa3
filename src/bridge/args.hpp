#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "base/json.hpp"
#include "base/result.hpp"

namespace vd::shell {

using Bytes = std::vector<std::uint8_t>;

// The arguments of a call: a JSON value (normally an object) or a raw byte body.
using Payload = std::variant<Json, Bytes>;

// "invalid args `KEY` for command `COMMAND`: DETAIL", the text the page receives for a bad argument.
std::string invalid_args(std::string_view command, std::string_view key, std::string_view detail);

// How a value found in the arguments is named in a type-mismatch detail, e.g. "integer `5`".
std::string describe(const Json& value);

// Typed access to the named arguments of one command; every failure is the invalid-arguments text.
class Args {
 public:
  Args(std::string command, const Payload& payload) : command_(std::move(command)), payload_(&payload) {}

  // The value under `key`, any JSON value, required.
  Result<Json> value(std::string_view key) const;
  Result<std::string> string(std::string_view key, std::string_view expected = "a string") const;
  Result<std::uint32_t> u32(std::string_view key) const;
  // Null when the key is absent (or the payload is not an object); never fails.
  const Json* optional(std::string_view key) const;

  Result<Json> mismatch(std::string_view key, const Json& found, std::string_view expected) const;

 private:
  Result<const Json*> lookup(std::string_view key) const;

  std::string command_;
  const Payload* payload_;
};

}  // namespace vd::shell
