/*
 * Opens URLs and folders for the page in the desktop's default application. With open_links set, a
 * page script turns certain link clicks into open_url calls, which arrive through handle like
 * those the page makes itself. Each command checks its arguments at once and rejects bad ones,
 * then leaves the launch to a spawned task that settles the reply.
 */
#include "shell/services/opener.hpp"

#include <gio/gio.h>

#include "shell/app.hpp"

namespace vd::shell {

namespace {

// Needs the page bridge to have run before it, and does nothing without it. The listener works in
// the capture phase, ahead of handlers on the link itself. A Ctrl-click on a mailto: link goes to
// the desktop; a plain click without a _blank target, or a link within the page's origin, stays
// with the view.
constexpr std::string_view kLinkScript = R"JS((function () {
  "use strict";
  var bridge = window.__VELLMARK__;
  if (window.top !== window || !bridge) return;
  var schemes = ["http:", "https:", "mailto:", "tel:"];
  window.addEventListener("click", function (event) {
    if (event.defaultPrevented || event.button !== 0 || event.metaKey || event.altKey) return;
    var node = event.target;
    while (node && node.nodeType !== 1) node = node.parentNode;
    var link = node && node.closest ? node.closest("a[href]") : null;
    if (!link) return;
    if (!(link.target === "_blank" || event.ctrlKey || event.shiftKey)) return;
    var url;
    try { url = new URL(link.href, window.location.href); } catch (e) { return; }
    if (url.origin === window.location.origin || schemes.indexOf(url.protocol) < 0) return;
    event.preventDefault();
    bridge.invoke("plugin:opener|open_url", { url: url.href });
  }, true);
})();
)JS";

Status launch_uri(const std::string& uri) {
  GError* error = nullptr;
  if (g_app_info_launch_default_for_uri(uri.c_str(), nullptr, &error)) return success();
  // Copies the message before g_clear_error frees it.
  std::string message = error ? error->message : "cannot open " + uri;
  g_clear_error(&error);
  return failure(message);
}

class Opener final : public Service {
 public:
  explicit Opener(OpenerOptions options) : options_(options) {}
  std::string_view name() const override { return "opener"; }
  Status setup(App& app) override {
    app_ = &app;
    return success();
  }
  std::vector<std::string> page_scripts() const override {
    if (!options_.open_links) return {};
    return {std::string(kLinkScript)};
  }
  bool handle(Invocation& call) override {
    if (call.command == "open_url") open_url(call);
    else if (call.command == "reveal_item_in_dir") reveal(call);
    else return false;
    return true;
  }

 private:
  void open_url(Invocation& call) {
    auto url = call.args().string("url");
    if (!url) return call.reply.reject(url.error());
    // A refused URL is rejected here, before any task starts. The task below holds its own copies
    // of the reply and the text, since `call` is only a reference.
    if (auto allowed = check_url_scope(call.global_scope, *url); !allowed) return call.reply.reject(allowed.error());
    // Launching may block on the desktop; keep it off the main thread.
    app_->tasks().spawn([reply = call.reply, url = *url] {
      auto launched = launch_uri(url);
      launched ? reply.resolve(nullptr) : reply.reject(launched.error());
    });
  }

  // Opens the folder that holds the item: for "/srv/a/b.txt" that is "/srv/a". The root has no
  // parent and is opened itself.
  void reveal(Invocation& call) {
    auto path = call.args().string("path");
    if (!path) return call.reply.reject(path.error());
    app_->tasks().spawn([reply = call.reply, path = *path] {
      GFile* file = g_file_new_for_path(path.c_str());
      GFile* parent = g_file_get_parent(file);
      // This failure stands unless the item exists; otherwise the outcome of the launch replaces
      // it.
      Status launched = failure("path does not exist: " + path);
      if (g_file_query_exists(file, nullptr)) {
        char* uri = g_file_get_uri(parent ? parent : file);
        launched = launch_uri(uri);
        g_free(uri);
      }
      if (parent) g_object_unref(parent);
      g_object_unref(file);
      launched ? reply.resolve(nullptr) : reply.reject(launched.error());
    });
  }

  OpenerOptions options_;
  App* app_ = nullptr;
};

}  // namespace

// Without a scope nothing may be opened: a null pointer is refused just like a URL that does not
// match.
Status check_url_scope(const ScopeValues* scope, std::string_view url) {
  if (scope && url_in_scope(*scope, url)) return success();
  return failure("Not allowed to open url " + std::string(url));
}

std::unique_ptr<Service> make_opener(OpenerOptions options) { return std::make_unique<Opener>(options); }

}  // namespace vd::shell
