// Loaded into the content view's web processes only. It answers the host's two questions, how much
// memory the process holds, whether its main thread is free (the heartbeat), and whether the page's
// structure has settled (structure_watch.cpp), and tells it of the page's own script errors
// (page_errors.cpp); it adds nothing to the page's world.
#include <webkit/webkit-web-process-extension.h>

#include <cstdio>
#include <cstring>

#include "page_errors.hpp"
#include "structure_watch.hpp"

namespace {

constexpr const char* kSizeMessage = "vellmark-size";
constexpr const char* kBeatMessage = "vellmark-beat";

// The process's proportional set size in KiB, or 0 when it cannot be told. /proc is the sandbox's own,
// and "self" is this process whatever its number there.
guint64 pss_kib() {
  FILE* file = std::fopen("/proc/self/smaps_rollup", "re");
  if (!file) return 0;
  char line[256];
  guint64 kib = 0;
  while (std::fgets(line, sizeof line, file)) {
    if (std::strncmp(line, "Pss:", 4) == 0) {
      kib = g_ascii_strtoull(line + 4, nullptr, 10);
      break;
    }
  }
  std::fclose(file);
  return kib;
}

gboolean on_message(WebKitWebPage*, WebKitUserMessage* message, gpointer) {
  const char* name = webkit_user_message_get_name(message);
  if (g_strcmp0(name, kSizeMessage) == 0) {
    webkit_user_message_send_reply(message, webkit_user_message_new(kSizeMessage, g_variant_new_uint64(pss_kib())));
    return TRUE;
  }
  // Answered on the main thread, as a script would be, without a script world to set up for it.
  if (g_strcmp0(name, kBeatMessage) == 0) {
    webkit_user_message_send_reply(message, webkit_user_message_new(kBeatMessage, nullptr));
    return TRUE;
  }
  return FALSE;
}

void on_page_created(WebKitWebProcessExtension*, WebKitWebPage* page, gpointer) {
  g_signal_connect(page, "user-message-received", G_CALLBACK(on_message), nullptr);
  vd::extension::watch_structure(page);
  vd::extension::watch_page_errors(page);
}

}  // namespace

extern "C" G_MODULE_EXPORT void webkit_web_process_extension_initialize(WebKitWebProcessExtension* extension) {
  g_signal_connect(extension, "page-created", G_CALLBACK(on_page_created), nullptr);
}
