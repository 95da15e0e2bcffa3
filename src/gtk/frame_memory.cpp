#include "gtk/frame_memory.hpp"

#include <glib.h>
#include <malloc.h>

namespace vd::shell::gtk {

namespace {

// glibc's upper limit for the mapping threshold on 64-bit, where its dynamic threshold also stops.
constexpr int kMmapThreshold = 32 * 1024 * 1024;
// What the heap may keep free at its top: a few full-screen frames.
constexpr int kTrimThreshold = 64 * 1024 * 1024;
constexpr guint kReleaseDelaySeconds = 3;

bool keeping = false;
guint release_source = 0;

}  // namespace

void keep_frame_buffers() {
  mallopt(M_MMAP_THRESHOLD, kMmapThreshold);
  mallopt(M_TRIM_THRESHOLD, kTrimThreshold);
  keeping = true;
}

void release_free_heap_soon() {
  // With glibc's own thresholds the heap is trimmed as it goes.
  if (!keeping) return;
  if (release_source != 0) g_source_remove(release_source);
  release_source = g_timeout_add_seconds(
      kReleaseDelaySeconds,
      [](gpointer) -> gboolean {
        release_source = 0;
        malloc_trim(0);
        return G_SOURCE_REMOVE;
      },
      nullptr);
}

}  // namespace vd::shell::gtk
