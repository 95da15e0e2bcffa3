#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "shell/app.hpp"

namespace vd::test {

// A backend that never opens a window: main-thread work runs when the test drains it.
class QuietBackend final : public shell::Backend {
 public:
  shell::RunOutcome run(shell::App&) override { return {}; }
  void wake() override { ++wakes; }
  void eval(const std::string& webview, const std::string& script) override { scripts.emplace_back(webview, script); }

  int wakes = 0;
  std::vector<std::pair<std::string, std::string>> scripts;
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
