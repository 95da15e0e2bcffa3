/*
 * Sends commands through a whole application and compares the answers, to pin down which calls
 * reach a service, which reach the application's handler and which the access table refuses. Two
 * echo services answer with their own name and the command, so an answer shows the route taken.
 * The fixture also logs the name of each request that reaches the application's handler, which
 * lets a test prove that a service call did not get that far.
 */
#include <gtest/gtest.h>

#include "commands.hpp"
#include "support/app_fixture.hpp"

namespace vd::test {
namespace {

using config::Origin;
using config::OriginKind;
using shell::Bytes;
using shell::Outcome;

// Answers every command with its own name, so a test can see which service a call reached.
class EchoService final : public shell::Service {
 public:
  explicit EchoService(std::string name) : name_(std::move(name)) {}
  std::string_view name() const override { return name_; }
  bool handle(shell::Invocation& call) override {
    if (call.command == "unknown") return false;
    // The command arrives without its prefix: "plugin:store|get" sent to the service "store" comes
    // back as "store|get".
    call.reply.resolve(name_ + "|" + call.command);
    return true;
  }

 private:
  std::string name_;
};

// `payload` holds JSON or raw bytes. `expected` is the resolved value when `ok` is true and the
// text of the refusal otherwise, because an outcome carries both in the same member.
struct Case {
  const char* label;
  std::string name;
  shell::Payload payload;
  bool ok;
  Json expected;
};

class BridgeTest : public ::testing::Test {
 protected:
  BridgeTest()
      : fixture(services(), [this](shell::Request& request) {
          // Logged before the command is handled, so a name the application does not know is
          // recorded too.
          handled.push_back(request.name);
          return handle_command(request);
        }) {}

  // Filled by push_back, as an initializer list would have to copy the unique_ptrs.
  static std::vector<std::unique_ptr<shell::Service>> services() {
    std::vector<std::unique_ptr<shell::Service>> list;
    list.push_back(std::make_unique<EchoService>("store"));
    list.push_back(std::make_unique<EchoService>("opener"));
    return list;
  }

  // Declared before `fixture`, so it is built first and destroyed last: the handler inside the
  // fixture writes to it through `this`.
  std::vector<std::string> handled;
  AppFixture fixture;
};

// Shared by two rows: an array has no key `name` any more than an empty object has, so both get
// this text.
const std::string kMissing = "invalid args `name` for command `greet`: command greet missing required key name";

TEST_F(BridgeTest, GreetAndRouting) {
  // The refusal text shows where a call stopped. "not allowed by ACL" is the table's answer and
  // repeats the full command. "not found" means that nobody took the call: "plugin:tray|new"
  // passes the table, but no tray service is registered, so the text names just "new". Application
  // commands are matched exactly, so "Greet" and "greet " are unknown, and the trailing space
  // shows up as two spaces before "not found".
  const Case cases[] = {
      {"plain name", "greet", Json{{"name", "Ada"}}, true, "Hello, Ada! You've been greeted from C++!"},
      {"empty name", "greet", Json{{"name", ""}}, true, "Hello, ! You've been greeted from C++!"},
      {"name used as received", "greet", Json{{"name", " <b>\"Zoë\"</b>\\ "}, {"other", 1}}, true,
       "Hello,  <b>\"Zoë\"</b>\\ ! You've been greeted from C++!"},
      {"no arguments", "greet", Json::object(), false, kMissing},
      {"arguments not an object", "greet", Json::array({"Ada"}), false, kMissing},
      {"name null", "greet", Json{{"name", nullptr}}, false,
       "invalid args `name` for command `greet`: invalid type: null, expected a borrowed string"},
      {"name a number", "greet", Json{{"name", 5}}, false,
       "invalid args `name` for command `greet`: invalid type: integer `5`, expected a borrowed string"},
      {"name a boolean", "greet", Json{{"name", true}}, false,
       "invalid args `name` for command `greet`: invalid type: boolean `true`, expected a borrowed string"},
      {"bytes body", "greet", Bytes{1, 2, 3}, false,
       "invalid args `name` for command `greet`: command greet expected a value for key name but the IPC call "
       "used a bytes payload"},
      {"other case", "Greet", Json{{"name", "Ada"}}, false, "Command Greet not found"},
      {"trailing space", "greet ", Json{{"name", "Ada"}}, false, "Command greet  not found"},
      {"unknown app command", "frobnicate", Json::object(), false, "Command frobnicate not found"},
      {"store command", "plugin:store|get", Json::object(), true, "store|get"},
      {"store command not in the table", "plugin:store|frobnicate", Json::object(), false,
       "Command plugin:store|frobnicate not allowed by ACL"},
      {"window mutator", "plugin:window|set_fullscreen", Json::object(), false,
       "Command plugin:window|set_fullscreen not allowed by ACL"},
      {"opener open_path", "plugin:opener|open_path", Json::object(), false,
       "Command plugin:opener|open_path not allowed by ACL"},
      {"service not registered", "plugin:nothing|at_all", Json::object(), false,
       "Command plugin:nothing|at_all not allowed by ACL"},
      {"extra bar", "plugin:store|get|x", Json::object(), false, "Command plugin:store|get|x not allowed by ACL"},
      {"permitted, service absent", "plugin:tray|new", Json::object(), false, "Command new not found"},
      {"builtin app service", "plugin:app|version", Json::object(), true, "0.2.0"},
  };
  // All rows share one fixture. The echo services keep nothing between calls, so a row does not
  // depend on those before it.
  for (const auto& c : cases) {
    Outcome outcome = fixture.call(c.name, c.payload);
    EXPECT_EQ(outcome.ok, c.ok) << c.label;
    EXPECT_EQ(outcome.value, c.expected) << c.label;
  }
}

// Covers both fates of a service call: "get" is answered by the service and "nope" is refused by
// the table. Neither may show up in the log, while the application command after them must, which
// proves that the log works.
TEST_F(BridgeTest, ServiceCommandsNeverReachTheHandler) {
  fixture.call("plugin:store|get", Json::object());
  fixture.call("plugin:store|nope", Json::object());
  fixture.call("greet", Json{{"name", "x"}});
  EXPECT_EQ(handled, std::vector<std::string>{"greet"});
}

TEST_F(BridgeTest, CallersOutsideTheLocalMainPageAreRefused) {
  struct Caller {
    const char* label;
    Origin origin;
    std::string window;
  };
  // Each row breaks one condition and keeps the other: the remote page uses the window label
  // "main", and the second window has a local origin. Neither half is enough alone.
  const Caller callers[] = {
      {"framed remote page", {OriginKind::Remote, "http://127.0.0.1:8000/"}, "main"},
      {"other window", {OriginKind::Local, "vellmark://localhost/"}, "second"},
  };
  for (const auto& c : callers) {
    // The echo service would answer "set" with success, so a failure here can only mean that the
    // call was stopped before it.
    Outcome outcome = fixture.call("plugin:store|set", Json::object(), c.origin, c.window);
    EXPECT_FALSE(outcome.ok) << c.label;
    EXPECT_EQ(outcome.value, "Command plugin:store|set not allowed by ACL") << c.label;
    // Application commands are not subject to the table.
    EXPECT_TRUE(fixture.call("greet", Json{{"name", "x"}}, c.origin, c.window).ok) << c.label;
  }
}

TEST_F(BridgeTest, UnknownCommandOfARegisteredServiceIsRefusedByTheTable) {
  // "unknown" is not in the table, so the table refuses it before the service could say "not found".
  EXPECT_EQ(fixture.call("plugin:store|unknown", Json::object()).value,
            "Command plugin:store|unknown not allowed by ACL");
}

}  // namespace
}  // namespace vd::test
