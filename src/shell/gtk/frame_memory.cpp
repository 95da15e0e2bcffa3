#include "shell/gtk/frame_memory.hpp"

#include <malloc.h>

namespace vd::shell::gtk {

namespace {

// glibc's upper limit for the mapping threshold on 64-bit, where its dynamic threshold also stops.
constexpr int kMmapThreshold = 32 * 1024 * 1024;
// What the heap may keep free at its top: a few full-screen frames.
constexpr int kTrimThreshold = 64 * 1024 * 1024;

}  // namespace

void keep_frame_buffers() {
  mallopt(M_MMAP_THRESHOLD, kMmapThreshold);
  mallopt(M_TRIM_THRESHOLD, kTrimThreshold);
}

}  // namespace vd::shell::gtk
