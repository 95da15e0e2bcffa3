#pragma once

#include <cstdint>

namespace vd::shell {

// The memory (MiB) a web process may use before it is ended and started again: half the machine's
// memory, so that the host, the X server and the network process keep room, but at least 256 MiB,
// which any dashboard needs, and at most WebKit's own ceiling of 3 GiB.
std::uint64_t web_memory_limit_mib(std::uint64_t physical_mib);

// The machine's physical memory in MiB, or 0 when it cannot be told.
std::uint64_t physical_memory_mib();

}  // namespace vd::shell
