// The floor: one GTK window with one web view that loads the given address once (or reloads it every
// N ms, as a bare top-level client would). Nothing else — no custom scheme, no bridge, no menu — so it
// is what any display built on WebKitGTK costs at least.
// It makes the rendering choices of our client: no acceleration, GTK drawing with cairo unless the
// environment names another renderer. The cache model, the network session, any boolean setting and any
// WebKit feature (on, or off with a leading '-') are switches so that they can be measured side by side;
// the defaults are our client's.
//
//   vd_floor_client URL [--hardware-acceleration=never|always]
//                       [--cache-model=document-viewer|web-browser|document-browser]
//                       [--session=default|ephemeral] [--set=NAME=true|false ...] [--feature=[-]IDENTIFIER ...]
//                       [--reload-ms=N] [--beneath] [--frame-rate=N]
//
// --frame-rate=N holds the page's requestAnimationFrame to N frames/s with our client's script
// (VELLMARK_CONTENT_FPS), so that the trade can be measured on the floor too.
// --beneath lays a second web view, in a web context of its own and so a second web process, under the first
// and leaves it undrawn, as our display page lies under its content view: the least that design costs.
#include <gtk/gtk.h>
#include <webkit/webkit.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "gtk/frame_rate.hpp"

int main(int argc, char** argv) {
  const char* url = nullptr;
  std::string_view policy = "never";
  std::string_view cache = "document-viewer";
  std::string_view session = "default";
  std::vector<std::string_view> sets;      // NAME=true|false, a boolean WebKitSettings property
  std::vector<std::string_view> features;  // IDENTIFIER turned on, -IDENTIFIER off
  long reload_ms = 0;                      // 0: load once
  bool bad_reload = false;
  bool beneath = false;
  std::string languages;
  std::optional<int> frame_rate;
  bool bad_rate = false;
  for (int i = 1; i < argc; ++i) {
    std::string_view arg = argv[i];
    if (arg.starts_with("--hardware-acceleration=")) {
      policy = arg.substr(std::strlen("--hardware-acceleration="));
    } else if (arg.starts_with("--cache-model=")) {
      cache = arg.substr(std::strlen("--cache-model="));
    } else if (arg.starts_with("--session=")) {
      session = arg.substr(std::strlen("--session="));
    } else if (arg.starts_with("--set=")) {
      sets.push_back(arg.substr(std::strlen("--set=")));
    } else if (arg.starts_with("--reload-ms=")) {
      reload_ms = std::strtol(argv[i] + std::strlen("--reload-ms="), nullptr, 10);
      bad_reload = reload_ms <= 0;
    } else if (arg.starts_with("--frame-rate=")) {
      // The range our client takes for VELLMARK_CONTENT_FPS.
      char* end = nullptr;
      const long fps = std::strtol(argv[i] + std::strlen("--frame-rate="), &end, 10);
      bad_rate = *end != '\0' || fps < 1 || fps > 59;
      if (!bad_rate) frame_rate = static_cast<int>(fps);
    } else if (arg.starts_with("--languages=")) {
      languages = arg.substr(std::strlen("--languages="));
    } else if (arg == "--beneath") {
      beneath = true;
    } else if (arg.starts_with("--feature=")) {
      features.push_back(arg.substr(std::strlen("--feature=")));
    } else {
      url = argv[i];
    }
  }
  const bool cache_known = cache == "document-viewer" || cache == "web-browser" || cache == "document-browser";
  if (url == nullptr || bad_reload || bad_rate || (policy != "always" && policy != "never") || !cache_known ||
      (session != "default" && session != "ephemeral")) {
    std::fprintf(stderr,
                 "usage: %s URL [--hardware-acceleration=never|always] "
                 "[--cache-model=document-viewer|web-browser|document-browser] [--session=default|ephemeral] "
                 "[--set=NAME=true|false ...] [--feature=[-]IDENTIFIER ...] [--reload-ms=N] [--beneath] "
                 "[--frame-rate=N] [--languages=en-US,...]\n",
                 argv[0]);
    return 2;
  }
  g_setenv("GSK_RENDERER", "cairo", FALSE);
  if (!gtk_init_check()) {
    std::fprintf(stderr, "cannot open a display\n");
    return 1;
  }

  webkit_web_context_set_cache_model(webkit_web_context_get_default(),
                                     cache == "web-browser"        ? WEBKIT_CACHE_MODEL_WEB_BROWSER
                                     : cache == "document-browser" ? WEBKIT_CACHE_MODEL_DOCUMENT_BROWSER
                                                                   : WEBKIT_CACHE_MODEL_DOCUMENT_VIEWER);
  // Under a C locale WebKit tells pages the language "C", which some refuse to run with.
  if (!languages.empty()) {
    gchar** list = g_strsplit(languages.c_str(), ",", -1);
    webkit_web_context_set_preferred_languages(webkit_web_context_get_default(), list);
    g_strfreev(list);
  }
  WebKitSettings* settings = webkit_settings_new();
  for (std::string_view set : sets) {
    const auto eq = set.find('=');
    g_object_set(settings, std::string(set.substr(0, eq)).c_str(), set.substr(eq + 1) == "true" ? TRUE : FALSE,
                 nullptr);
  }
  WebKitFeatureList* all = webkit_settings_get_all_features();
  for (gsize k = 0; k < webkit_feature_list_get_length(all); ++k) {
    WebKitFeature* feature = webkit_feature_list_get(all, k);
    for (std::string_view wanted : features) {
      const bool off = wanted.starts_with('-');
      if (wanted.substr(off ? 1 : 0) == webkit_feature_get_identifier(feature))
        webkit_settings_set_feature_enabled(settings, feature, !off);
    }
  }
  webkit_feature_list_unref(all);
  webkit_settings_set_hardware_acceleration_policy(settings, policy == "always"
                                                                 ? WEBKIT_HARDWARE_ACCELERATION_POLICY_ALWAYS
                                                                 : WEBKIT_HARDWARE_ACCELERATION_POLICY_NEVER);
  // An ephemeral session has no disk cache: the memory cache is all a cache model leaves.
  WebKitNetworkSession* network = session == "ephemeral"
                                      ? webkit_network_session_new_ephemeral()
                                      : WEBKIT_NETWORK_SESSION(g_object_ref(webkit_network_session_get_default()));
  WebKitUserContentManager* manager = webkit_user_content_manager_new();
  if (frame_rate) vd::shell::gtk::hold_frame_rate(manager, *frame_rate);
  GtkWidget* view = GTK_WIDGET(g_object_new(WEBKIT_TYPE_WEB_VIEW, "settings", settings, "network-session", network,
                                            "user-content-manager", manager, nullptr));
  g_object_unref(manager);
  g_object_unref(settings);
  g_object_unref(network);

  GMainLoop* loop = g_main_loop_new(nullptr, FALSE);
  GtkWidget* window = gtk_window_new();
  gtk_window_set_title(GTK_WINDOW(window), "floor");
  gtk_window_set_default_size(GTK_WINDOW(window), 800, 600);
  if (beneath) {
    WebKitWebContext* other = webkit_web_context_new();
    GtkWidget* under = GTK_WIDGET(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", other, "network-session",
                                               webkit_network_session_get_default(), nullptr));
    g_object_unref(other);
    webkit_web_view_load_html(WEBKIT_WEB_VIEW(under), "<!doctype html><title>beneath</title><p>beneath</p>", nullptr);
    GtkWidget* stack = gtk_overlay_new();
    gtk_overlay_set_child(GTK_OVERLAY(stack), under);
    gtk_overlay_add_overlay(GTK_OVERLAY(stack), view);
    gtk_widget_set_child_visible(under, FALSE);
    gtk_window_set_child(GTK_WINDOW(window), stack);
  } else {
    gtk_window_set_child(GTK_WINDOW(window), view);
  }
  g_signal_connect_swapped(window, "destroy", G_CALLBACK(g_main_loop_quit), loop);

  webkit_web_view_load_uri(WEBKIT_WEB_VIEW(view), url);
  // A browser's reload, blind to whether the last one has finished: what a bare client does.
  if (reload_ms > 0) {
    g_timeout_add(
        static_cast<guint>(reload_ms),
        [](gpointer v) -> gboolean {
          webkit_web_view_reload(WEBKIT_WEB_VIEW(v));
          return G_SOURCE_CONTINUE;
        },
        view);
  }
  gtk_window_present(GTK_WINDOW(window));
  g_main_loop_run(loop);
  g_main_loop_unref(loop);
  return 0;
}
