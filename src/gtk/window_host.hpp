#pragma once

#include <gtk/gtk.h>

#include "display/backend.hpp"
#include "gtk/rendering.hpp"
#include "gtk/start_options.hpp"

namespace vd::shell::gtk {

class WebContexts;
class WebWindow;

// What a window needs of the backend that made it. The backend implements it, so that a window depends
// on this and not on the backend that owns it.
class WindowHost {
 public:
  virtual Host& host() = 0;
  virtual GtkApplication* application() = 0;
  virtual const WebContexts& web_contexts() = 0;
  virtual const Rendering& rendering() const = 0;
  virtual const StartOptions& start_options() const = 0;
  // GTK destroyed the window; it is let go once the current signal is over.
  virtual void window_closed(WebWindow* window) = 0;

 protected:
  ~WindowHost() = default;
};

}  // namespace vd::shell::gtk
