#include "gtk/window_image.hpp"

#include <optional>

namespace vd::shell::gtk {

namespace {

using Png = Result<std::string>;

constexpr const char* kNotDrawn = "the window has not been drawn yet";
constexpr int kFrames = 5;       // frames waited for a drawing before giving up
constexpr guint kWaitMs = 2000;  // and at most this long, should no frame come

// The PNG of the window's last drawing, or nothing while the window holds none: GTK drops a widget's
// drawing when a redraw is asked for, and makes the new one only at the next frame.
std::optional<Png> last_frame_png(GtkWidget* window) {
  GskRenderer* renderer = gtk_native_get_renderer(GTK_NATIVE(window));
  if (!renderer || !gtk_widget_get_mapped(window)) return Png::failure("the window is not shown");
  GdkPaintable* paintable = gtk_widget_paintable_new(window);
  const int width = gdk_paintable_get_intrinsic_width(paintable);
  const int height = gdk_paintable_get_intrinsic_height(paintable);
  if (width <= 0 || height <= 0) {
    g_object_unref(paintable);
    return std::nullopt;
  }
  GtkSnapshot* snapshot = gtk_snapshot_new();
  gdk_paintable_snapshot(paintable, snapshot, width, height);
  g_object_unref(paintable);
  GskRenderNode* node = gtk_snapshot_free_to_node(snapshot);
  if (!node) return std::nullopt;
  const graphene_rect_t viewport = GRAPHENE_RECT_INIT(0, 0, static_cast<float>(width), static_cast<float>(height));
  GdkTexture* texture = gsk_renderer_render_texture(renderer, node, &viewport);
  gsk_render_node_unref(node);
  GBytes* bytes = gdk_texture_save_to_png_bytes(texture);
  g_object_unref(texture);
  gsize size = 0;
  const auto* data = static_cast<const char*>(g_bytes_get_data(bytes, &size));
  std::string png(data, size);
  g_bytes_unref(bytes);
  return png;
}

// Counts the window's frames while a picture waits for one, until the wait's time is up.
struct Waiting {
  int painted = 0;
  bool timed_out = false;
  static void on_painted(GdkFrameClock*, gpointer self) { ++static_cast<Waiting*>(self)->painted; }
  static gboolean on_timeout(gpointer self) {
    static_cast<Waiting*>(self)->timed_out = true;
    return G_SOURCE_REMOVE;
  }
};

}  // namespace

Result<std::string> window_png(GtkWidget* window) {
  if (auto png = last_frame_png(window)) return std::move(*png);
  GdkFrameClock* clock = gtk_widget_get_frame_clock(window);
  if (!clock) return Png::failure(kNotDrawn);
  // Waited for here, in the loop, so that the operator's `gapplication action` returns only once the
  // file is there, as it does when the last frame could be taken at once. Both are held, should the
  // window close meanwhile.
  g_object_ref(window);
  g_object_ref(clock);
  Waiting waiting;
  const gulong painted = g_signal_connect(clock, "after-paint", G_CALLBACK(Waiting::on_painted), &waiting);
  const guint timeout = g_timeout_add(kWaitMs, Waiting::on_timeout, &waiting);
  gtk_widget_queue_draw(window);
  std::optional<Png> png;
  for (int seen = 0; !png && !waiting.timed_out && seen < kFrames;) {
    g_main_context_iteration(nullptr, TRUE);
    if (waiting.painted == seen) continue;
    seen = waiting.painted;
    png = last_frame_png(window);
  }
  g_signal_handler_disconnect(clock, painted);
  if (!waiting.timed_out) g_source_remove(timeout);
  g_object_unref(clock);
  g_object_unref(window);
  return png ? std::move(*png) : Png::failure(kNotDrawn);
}

}  // namespace vd::shell::gtk
