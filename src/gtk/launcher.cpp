/*
 * Opens a URI in the desktop's default application, and a path's folder as a file URI by the same
 * call.
 */
#include "gtk/launcher.hpp"

#include <gio/gio.h>

namespace vd::shell::gtk {

Status launch_uri(const std::string& uri) {
  GError* error = nullptr;
  if (g_app_info_launch_default_for_uri(uri.c_str(), nullptr, &error)) return success();
  std::string message = error ? error->message : "cannot open " + uri;
  g_clear_error(&error);
  return failure(message);
}

Status reveal_in_folder(const std::string& path) {
  GFile* file = g_file_new_for_path(path.c_str());
  GFile* parent = g_file_get_parent(file);
  char* uri = g_file_get_uri(parent ? parent : file);
  Status launched = launch_uri(uri);
  g_free(uri);
  if (parent) g_object_unref(parent);
  g_object_unref(file);
  return launched;
}

}  // namespace vd::shell::gtk
