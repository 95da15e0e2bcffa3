#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/app.hpp"

namespace vd::test {

// A backend that never opens a window: main-thread work runs when the test drains it.
class QuietBackend final : public shell::Backend {
 public:
  shell::RunOutcome run(shell::Host&) override { return {}; }
  void wake() override { ++wakes; }
  void eval(const std::string& webview, const std::string& script) override { scripts.emplace_back(webview, script); }
  // Nothing is launched; what would have been is kept for the test.
  Status open_uri(const std::string& uri) override { return launched.push_back(uri), success(); }
  Status reveal_item(const std::string& path) override { return launched.push_back(path), success(); }

  int wakes = 0;
  std::vector<std::pair<std::string, std::string>> scripts;
  std::vector<std::string> launched;
};

// The real configuration and permission table, with no page content.
config::Context test_context();

// An App on the real permission table with the given services and handler, attached to a QuietBackend.
struct AppFixture {
  explicit AppFixture(std::vector<std::unique_ptr<shell::Service>> services = {},
                      shell::CommandHandler handler = nullptr);
  // Sends one call as the main window's page would and returns the answer once the main queue ran.
  shell::Outcome call(const std::string& name, shell::Payload payload,
                      config::Origin origin = {config::OriginKind::Local, "vellmark://localhost/"},
                      const std::string& window = "main");

  QuietBackend backend;
  std::unique_ptr<shell::App> app;
};

}  // namespace vd::test
