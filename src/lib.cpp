#include "lib.hpp"

#include <cstdio>
#include <cstdlib>
#include <iostream>

#include "app/builder.hpp"
#include "bridge/services/global_shortcut.hpp"
#include "bridge/services/opener.hpp"
#include "commands.hpp"
#include "config/context.hpp"
#include "display/backend.hpp"
#include "store/store_service.hpp"
#include "sys/named_thread.hpp"

namespace vd {

namespace {

constexpr std::size_t kContextStack = 8 * 1024 * 1024;

// The context is assembled on a thread of its own with a large stack, then moved here at the join.
config::Context create_context() {
  auto joined = shell::run_on_thread<config::Context>("gen-app-context", kContextStack, config::generate_context);
  if (!joined) {
    std::cerr << "unable to create thread with 8MiB stack: " << joined.error() << std::endl;
    std::exit(shell::kStartupFailure);
  }
  if (!joined->value) {
    std::cerr << joined->failure << "\n"
              << "the generated application context failed during its creation" << std::endl;
    std::_Exit(shell::kStartupFailure);
  }
  return std::move(*joined->value);
}

}  // namespace

void run() {
  // First: the platform reads its environment, and sets what the toolkit and its web processes read,
  // before any thread of ours runs.
  auto backend = shell::make_backend();
  shell::Builder builder;
  auto store = std::make_unique<store::StoreService>();
  store::StoreService* settings = store.get();  // owned by the application, which outlives its windows
  builder.service(shell::make_global_shortcut())
      .service(std::move(store))
      .service(shell::make_opener())
      .invoke_handler(handle_command);
  // The page's settings file, opened for the page as a window opens, so that the content is loaded while
  // the display page starts.
  builder.address_at_start([settings] { return settings->open_ahead("store.json"); });
  builder.setting_writer(
      [settings](std::string key, Json value) { settings->set_setting(std::move(key), std::move(value)); });
  auto context = create_context();
  int status = builder.run(std::move(context), *backend);
  std::fflush(nullptr);
  std::exit(status);
}

}  // namespace vd
