#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "base/result.hpp"
#include "config/acl.hpp"
#include "shell/args.hpp"
#include "shell/reply.hpp"

namespace vd::shell {

class App;

// The permission check's terms, as every service meets them in a call.
using config::Grant;
using config::Origin;
using config::OriginKind;
using config::ScopeValues;

// Who is calling: the window and web view labels and the origin of the calling page.
struct CallContext {
  std::string window;
  std::string webview;
  Origin origin;
};

// A permitted call of one service command.
struct Invocation {
  std::string command;  // the service's own command name, e.g. "load"
  Payload payload;
  std::vector<Grant> grants;
  const ScopeValues* global_scope = nullptr;  // the service's global scope, if the table has one
  CallContext caller;
  Reply reply;

  Args args() const { return Args(command, payload); }
};

// A named set of commands the page can call as "plugin:NAME|COMMAND".
class Service {
 public:
  virtual ~Service() = default;
  virtual std::string_view name() const = 0;
  // Called once while the application is built, on the main thread; a failure ends the start-up.
  virtual Status setup(App& app) {
    (void)app;
    return success();
  }
  // Main thread. Returns false when the command is not one of this service's; the reply is then untouched.
  virtual bool handle(Invocation& call) = 0;
  // Scripts for the top-level document, run at document start after the page bridge.
  virtual std::vector<std::string> page_scripts() const { return {}; }
  // Main thread, after the event loop has ended and queued work has run.
  virtual void on_exit() {}
};

// A service that uses the application once it is built.
class AppService : public Service {
 public:
  Status setup(App& app) override {
    app_ = &app;
    return success();
  }

 protected:
  App& app() const { return *app_; }

 private:
  App* app_ = nullptr;
};

}  // namespace vd::shell
