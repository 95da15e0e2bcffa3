#pragma once

#include <cstdint>

namespace vd::shell {

// The memory (MiB) a web process may use before it is ended and started again: half the machine's
// memory, so that the host, the X server and the network process keep room, but at least 256 MiB,
// which any dashboard needs, and at most WebKit's own ceiling of 3 GiB.
std::uint64_t web_memory_limit_mib(std::uint64_t physical_mib);

// Where a content view's web process gives its caches back, as fractions of its limit (WebKit's
// conservative and strict memory-pressure thresholds). WebKit's defaults, a third and a half of the
// limit, would ask only near half the machine, long after the renewal's soft limit has made a fresh
// view; so caches are given back from kContentRelief on, and hard from kContentStrictRelief on, below
// any limit. Measured on a real deck (bench/README.md), 100 and 200 MiB renewed least and peaked lowest
// of three pairs, with every load still coming to the deck's ready.
struct PressureThresholds {
  double conservative;
  double strict;
};
inline constexpr std::uint64_t kContentRelief = 100;
inline constexpr std::uint64_t kContentStrictRelief = 200;
// `relief_mib` and `strict_relief_mib` stand in for the two constants when measuring other sizes.
PressureThresholds content_pressure_thresholds(std::uint64_t limit_mib, std::uint64_t relief_mib = kContentRelief,
                                               std::uint64_t strict_relief_mib = kContentStrictRelief);

// The machine's physical memory in MiB, or 0 when it cannot be told.
std::uint64_t physical_memory_mib();

}  // namespace vd::shell
