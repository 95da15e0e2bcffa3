#pragma once

#include <gtk/gtk.h>

#include <functional>
#include <string>

#include "base/json.hpp"

namespace vd::shell::gtk {

// The application events the shell sends for files and links dragged onto the window.
inline constexpr const char* kDragEnterEvent = "vellmark://drag-enter";
inline constexpr const char* kDragOverEvent = "vellmark://drag-over";
inline constexpr const char* kDropEvent = "vellmark://drag-drop";
inline constexpr const char* kDragLeaveEvent = "vellmark://drag-leave";

using DropEmit = std::function<void(const std::string& event, Json payload)>;

// Takes drops on `view` away from the web view: its own drop handling goes, and every drag over it
// is told to `emit` as the events above, with the dragged paths (or addresses) and the position.
void take_drops(GtkWidget* view, DropEmit emit);

}  // namespace vd::shell::gtk
