#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "base/json.hpp"
#include "base/result.hpp"
#include "bridge/args.hpp"
#include "bridge/reply.hpp"
#include "config/acl.hpp"
#include "config/app_config.hpp"

namespace vd::shell {

class Events;
class MainQueue;
class ResourceTable;
class TaskRuntime;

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

// What a service sees of the application: all it may use, so that no service depends on how the
// application is put together. Main thread, unless a method says otherwise.
class ServiceHost {
 public:
  virtual const config::AppConfig& config() const = 0;
  virtual Events& events() = 0;
  virtual ResourceTable& resources() = 0;
  // Any thread.
  virtual TaskRuntime& tasks() = 0;
  // Any thread.
  virtual MainQueue& main_queue() = 0;
  // Any thread, may block: an address opened with the desktop's default application, or a file shown
  // in its file manager.
  virtual Status open_uri(const std::string& uri) = 0;
  virtual Status reveal_item(const std::string& path) = 0;
  // The page's settings as read (at start, after a push, after a remote action's write).
  virtual void settings_heard(const Json& entries) = 0;

 protected:
  ~ServiceHost() = default;
};

// A named set of commands the page can call as "plugin:NAME|COMMAND".
class Service {
 public:
  virtual ~Service() = default;
  virtual std::string_view name() const = 0;
  // Called once while the application is built, on the main thread; a failure ends the start-up.
  virtual Status setup(ServiceHost& host) {
    (void)host;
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
  Status setup(ServiceHost& host) override {
    host_ = &host;
    return success();
  }

 protected:
  ServiceHost& app() const { return *host_; }

 private:
  ServiceHost* host_ = nullptr;
};

}  // namespace vd::shell
