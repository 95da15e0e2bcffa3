/*
 * Hands addresses and file paths from the page to the desktop through the host. handle() runs on
 * the main thread and reads the argument there; the host call then runs in a spawned task, which
 * settles the reply itself. Addresses must first pass check_url_scope().
 */
#include "bridge/services/opener.hpp"

#include <glib.h>

#include "bridge/page_bridge.hpp"
#include "bridge/scripts.hpp"
#include "sys/task_runtime.hpp"

namespace vd::shell {

namespace {

class Opener final : public AppService {
 public:
  explicit Opener(OpenerOptions options) : options_(options) {}
  std::string_view name() const override { return "opener"; }
  std::vector<std::string> page_scripts() const override {
    if (!options_.open_links) return {};
    return {with_bridge_global(kLinkClickScript)};
  }
  bool handle(Invocation& call) override {
    if (call.command == "open_url")
      open_url(call);
    else if (call.command == "reveal_item_in_dir")
      reveal(call);
    else
      return false;
    return true;
  }

 private:
  void open_url(Invocation& call) {
    auto url = call.args().string("url");
    if (!url) return call.reply.reject(url.error());
    if (auto allowed = check_url_scope(call.global_scope, *url); !allowed) return call.reply.reject(allowed.error());
    // Launching may block on the desktop; keep it off the main thread.
    app().tasks().spawn([&host = app(), reply = call.reply, url = lower_case_scheme(*url)] {
      // May run after open_url() has returned, hence the captured copies of reply and address; the
      // host is captured by reference and must outlive the task.
      auto launched = host.open_uri(url);
      launched ? reply.resolve(nullptr) : reply.reject(launched.error());
    });
  }

  void reveal(Invocation& call) {
    auto path = call.args().string("path");
    if (!path) return call.reply.reject(path.error());
    app().tasks().spawn([&host = app(), reply = call.reply, path = *path] {
      // The existence test touches the file system, so it is made in the task too.
      const Status launched = g_file_test(path.c_str(), G_FILE_TEST_EXISTS) ? host.reveal_item(path)
                                                                            : failure("path does not exist: " + path);
      launched ? reply.resolve(nullptr) : reply.reject(launched.error());
    });
  }

  OpenerOptions options_;
};

}  // namespace

std::string lower_case_scheme(std::string_view url) {
  std::string out(url);
  // Only the length of the returned scheme is used, and the string must be freed. "HTTP:Page"
  // becomes "http:Page"; text without a valid scheme gives null and stays as it was.
  if (char* scheme = g_uri_parse_scheme(out.c_str())) {
    for (std::size_t i = 0; scheme[i] != '\0'; ++i) out[i] = g_ascii_tolower(out[i]);
    g_free(scheme);
  }
  return out;
}

Status check_url_scope(const ScopeValues* scope, std::string_view url) {
  // The scope's patterns are written in lower case; schemes are case-insensitive.
  if (scope && config::url_in_scope(*scope, lower_case_scheme(url))) return success();
  // Reached for a null scope too. The text quotes the address as it was given, not the lower-cased
  // copy.
  return failure("Not allowed to open url " + std::string(url));
}

std::unique_ptr<Service> make_opener(OpenerOptions options) { return std::make_unique<Opener>(options); }

}  // namespace vd::shell
