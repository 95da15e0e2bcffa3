#pragma once

#include <memory>
#include <string>

namespace vd::shell {

class App;

// How the platform's run ended.
struct RunOutcome {
  enum class Kind { Quit, BuildFailed, SetupFailed };
  Kind kind = Kind::Quit;
  int status = 0;
  std::string error;
};

// The platform side of the shell: display, menu, windows, web views, content scheme and the event loop.
class Backend {
 public:
  virtual ~Backend() = default;
  // Builds the platform application, enters the event loop on this (the main) thread, opens the
  // configured windows once the loop runs, and returns when the loop has ended.
  virtual RunOutcome run(App& app) = 0;
  // Any thread: have App::main_queue() drained on the main thread soon.
  virtual void wake() = 0;
  // Main thread: run a script in the top-level document of a web view.
  virtual void eval(const std::string& webview, const std::string& script) = 0;
};

// Supplied by the platform backend library the executable links.
std::unique_ptr<Backend> make_platform_backend();

}  // namespace vd::shell
