#include "shell/gtk/window_image.hpp"

namespace vd::shell::gtk {

Result<std::string> window_png(GtkWidget* window) {
  using Png = Result<std::string>;
  GskRenderer* renderer = gtk_native_get_renderer(GTK_NATIVE(window));
  if (!renderer || !gtk_widget_get_mapped(window)) return Png::failure("the window is not shown");
  // The widget's paintable holds the window's last drawing: what the screen shows, not a new layout.
  GdkPaintable* paintable = gtk_widget_paintable_new(window);
  const int width = gdk_paintable_get_intrinsic_width(paintable);
  const int height = gdk_paintable_get_intrinsic_height(paintable);
  if (width <= 0 || height <= 0) {
    g_object_unref(paintable);
    return Png::failure("the window has not been drawn yet");
  }
  GtkSnapshot* snapshot = gtk_snapshot_new();
  gdk_paintable_snapshot(paintable, snapshot, width, height);
  g_object_unref(paintable);
  GskRenderNode* node = gtk_snapshot_free_to_node(snapshot);
  if (!node) return Png::failure("the window has not been drawn yet");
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

}  // namespace vd::shell::gtk
