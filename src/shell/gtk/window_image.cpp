#include "shell/gtk/window_image.hpp"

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

// A picture waiting for the window's next frame. It holds the window and its frame clock, so that a
// window closed meanwhile still gets an answer.
struct Waiting {
  GtkWidget* window;
  GdkFrameClock* clock;
  std::function<void(Png)> reply;
  gulong painted = 0;
  guint timeout = 0;
  int frames = 0;

  void finish(Png png) {
    g_signal_handler_disconnect(clock, painted);
    if (timeout != 0) g_source_remove(timeout);
    auto answer = std::move(reply);
    g_object_unref(clock);
    g_object_unref(window);
    delete this;
    answer(std::move(png));
  }

  static void on_painted(GdkFrameClock*, gpointer self) {
    auto* waiting = static_cast<Waiting*>(self);
    if (auto png = last_frame_png(waiting->window)) return waiting->finish(std::move(*png));
    if (++waiting->frames >= kFrames) waiting->finish(Png::failure(kNotDrawn));
  }

  static gboolean on_timeout(gpointer self) {
    auto* waiting = static_cast<Waiting*>(self);
    waiting->timeout = 0;
    auto png = last_frame_png(waiting->window);
    waiting->finish(png ? std::move(*png) : Png::failure(kNotDrawn));
    return G_SOURCE_REMOVE;
  }
};

}  // namespace

void window_png(GtkWidget* window, std::function<void(Result<std::string>)> reply) {
  if (auto png = last_frame_png(window)) return reply(std::move(*png));
  GdkFrameClock* clock = gtk_widget_get_frame_clock(window);
  if (!clock) return reply(Png::failure(kNotDrawn));
  auto* waiting = new Waiting{GTK_WIDGET(g_object_ref(window)), GDK_FRAME_CLOCK(g_object_ref(clock)), std::move(reply)};
  waiting->painted = g_signal_connect(clock, "after-paint", G_CALLBACK(Waiting::on_painted), waiting);
  waiting->timeout = g_timeout_add(kWaitMs, Waiting::on_timeout, waiting);
  gtk_widget_queue_draw(window);
}

}  // namespace vd::shell::gtk
