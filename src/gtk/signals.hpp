#pragma once

#include <glib-object.h>

#include <memory>
#include <vector>

namespace vd::shell::gtk {

// Signal handlers that live exactly as long as the object holding this: each is disconnected when it
// goes, unless its instance went first (a window GTK destroyed, a resource WebKit let go), which is
// then not touched again.
class Signals {
 public:
  Signals() = default;
  ~Signals() { clear(); }
  Signals(const Signals&) = delete;
  Signals& operator=(const Signals&) = delete;

  void connect(gpointer instance, const char* signal, GCallback handler, gpointer data) {
    auto entry = std::make_unique<Entry>();
    g_weak_ref_init(&entry->instance, instance);
    entry->id = g_signal_connect(instance, signal, handler, data);
    entries_.push_back(std::move(entry));
  }

  void clear() {
    for (auto& entry : entries_) {
      if (GObject* instance = static_cast<GObject*>(g_weak_ref_get(&entry->instance))) {
        g_signal_handler_disconnect(instance, entry->id);
        g_object_unref(instance);
      }
      g_weak_ref_clear(&entry->instance);
    }
    entries_.clear();
  }

 private:
  // On the heap: a weak reference must stay where it was made.
  struct Entry {
    GWeakRef instance;
    gulong id = 0;
  };
  std::vector<std::unique_ptr<Entry>> entries_;
};

}  // namespace vd::shell::gtk
