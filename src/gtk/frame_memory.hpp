#pragma once

namespace vd::shell::gtk {

// Drawing in software, the web view's side in this process takes a few frame-sized buffers for every
// frame of an animated page and frees them again. glibc's defaults hand such memory back to the kernel
// at once, so every frame faulted its buffers in anew: on an animated page that was more than half of
// this process's CPU. Keeps buffers up to a 4K frame on the heap rather than in mappings of their own,
// and up to a few such frames of freed memory there for the next frame. Only freed memory that was
// once in use is kept, so an idle display keeps next to nothing. Call before the toolkit starts, and
// only when drawing in software.
void keep_frame_buffers();

// What start-up and a page load leave freed on the heap is kept by the threshold above as well, about
// 6 MiB after a start. A few seconds after a load, once its drawing has settled, hands it back; the
// frames of an animated page then fault their buffers in once and keep them again.
void release_free_heap_soon();

}  // namespace vd::shell::gtk
