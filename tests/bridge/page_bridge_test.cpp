/*
 * Checks the channel between page and application: messages count only when they carry the secret
 * of this run and have the right shape, and answers go back on the main thread. The parser is
 * tested on its own with tables of messages, then whole applications receive page messages and the
 * tests look at what reached the handler and what was answered. The last tests cover messages that
 * carry a display state or a content request instead of a command.
 */
#include "bridge/page_bridge.hpp"

#include <gtest/gtest.h>

#include <future>
#include <memory>
#include <thread>

#include "support/app_fixture.hpp"

namespace vd::test {
namespace {

TEST(PageBridge, SecretsAreFreshAndNotInTheScriptOfAnotherRun) {
  auto a = shell::make_bridge_secret();
  auto b = shell::make_bridge_secret();
  EXPECT_EQ(a.size(), 64u);
  EXPECT_NE(a, b);
  auto script = shell::page_bridge_script(a, "vellmark://localhost");
  EXPECT_NE(script.find(a), std::string::npos);
  EXPECT_EQ(script.find(b), std::string::npos);
}

// The ordered JSON type matters: the plain one sorts its keys, which would put `name` before
// `secret` and turn the valid rows into the one refused for its order.
TEST(PageBridge, OnlySignedWellFormedMessagesParse) {
  // Member order as the page bridge writes them: the secret first.
  using Message = nlohmann::ordered_json;
  const std::string secret(64, 'a');
  // As long as the cap by itself, so a message that contains it is over the limit once the members
  // around it are added.
  const std::string big(shell::kMaxPageMessage, 'x');
  struct Case {
    const char* label;
    Message message;
    bool ok;
  };
  // The wrong secret has the right length and the prefix has the right characters, so neither
  // length nor a partial match is enough. For bytes, 255 is the largest value accepted and 256 the
  // first one refused.
  const Case cases[] = {
      {"signed json", {{"secret", secret}, {"name", "greet"}, {"payload", {{"json", {{"name", "x"}}}}}}, true},
      {"signed bytes", {{"secret", secret}, {"name", "greet"}, {"payload", {{"bytes", {1, 255}}}}}, true},
      {"wrong secret", {{"secret", std::string(64, 'b')}, {"name", "greet"}, {"payload", {{"json", {}}}}}, false},
      {"secret prefix", {{"secret", secret.substr(0, 10)}, {"name", "greet"}, {"payload", {{"json", {}}}}}, false},
      {"no secret", {{"name", "greet"}, {"payload", {{"json", {}}}}}, false},
      {"secret not first", {{"name", "greet"}, {"secret", secret}, {"payload", {{"json", {}}}}}, false},
      {"byte out of range", {{"secret", secret}, {"name", "greet"}, {"payload", {{"bytes", {256}}}}}, false},
      {"no payload", {{"secret", secret}, {"name", "greet"}}, false},
      {"a large command",
       {{"secret", secret}, {"name", "greet"}, {"payload", {{"json", {{"name", big.substr(0, 200000)}}}}}},
       true},
      {"longer than any command",
       {{"secret", secret}, {"name", "greet"}, {"payload", {{"json", {{"name", big}}}}}},
       false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(shell::parse_page_message(c.message.dump(), secret).ok(), c.ok) << c.label;
  }
  EXPECT_FALSE(shell::parse_page_message("not json", secret).ok());
  // Well inside the length cap, but nested deep enough to exhaust the stack of anything recursive.
  const auto nested = [&](std::size_t levels) {
    // The brackets are balanced, so the text is valid JSON at any depth and only the nesting can
    // make it fail. 100000 levels give 200000 brackets, about the length of the large command
    // accepted above.
    return shell::page_message_prefix(secret) + R"(,"name":"plugin:store|set","payload":{"json":{"value":)" +
           std::string(levels, '[') + std::string(levels, ']') + "}}}";
  };
  EXPECT_TRUE(shell::parse_page_message(nested(600), secret).ok());
  EXPECT_FALSE(shell::parse_page_message(nested(100000), secret).ok());
  // The prefix leaves the object open, so that further members can follow after a comma.
  EXPECT_EQ(shell::page_message_prefix(secret), "{\"secret\":\"" + secret + "\"");
}

TEST(PageBridge, PageOrigin) {
  struct Case {
    const char* uri;
    bool local;
  };
  const Case cases[] = {
      {"vellmark://localhost", true},
      {"vellmark://localhost/", true},
      {"vellmark://localhost/index.html?x", true},
      {"vellmark://localhost.example.com/", false},
      {"vellmark://localhostx/", false},
      {"http://localhost/", false},
      {"http://127.0.0.1:8000/vellmark://localhost/", false},
      {"", false},
  };
  for (const auto& c : cases) EXPECT_EQ(shell::is_page_origin(c.uri, "vellmark://localhost"), c.local) << c.uri;
}

// A handler that records what reached it, standing in for any command with an effect.
struct Recorder {
  std::vector<std::string> calls;
  // The handler keeps a pointer to this recorder, so the recorder must be declared before the
  // fixture that holds the handler.
  shell::CommandHandler handler() {
    return [this](shell::Request& request) {
      calls.push_back(request.name);
      request.reply.resolve(nullptr);
      return true;
    };
  }
};

TEST(PageBridge, UnsignedMessagesFromFramesHaveNoEffect) {
  Recorder recorder;
  AppFixture fixture({}, recorder.handler());
  std::vector<std::string> answers;
  auto answer = [&answers](std::string text) { answers.push_back(std::move(text)); };
  // One message carries a wrong secret and the next none at all. Both come with the page's own
  // address, so the address gives no reason to refuse them.
  Json forged{{"secret", "guess"}, {"name", "plugin:store|set"}, {"payload", {{"json", {{"rid", 1}}}}}};
  fixture.app->page_message(forged.dump(), {"main", "main", "vellmark://localhost/"}, answer);
  Json unsigned_greet{{"name", "greet"}, {"payload", {{"json", {{"name", "x"}}}}}};
  fixture.app->page_message(unsigned_greet.dump(), {"main", "main", "vellmark://localhost/"}, answer);
  // Drained before the checks, so that a call or an answer still waiting in the queue is not
  // overlooked.
  fixture.app->main_queue().drain();
  EXPECT_TRUE(recorder.calls.empty());
  // A refused message is still answered, with `ok` false.
  ASSERT_EQ(answers.size(), 2u);
  for (const auto& text : answers) EXPECT_FALSE(Json::parse(text)["ok"].get<bool>());
}

// The per-run secret, as the page bridge carries it into the page.
std::string page_secret(const shell::App& app) {
  // Depends on the bridge being the first page script and on the exact spelling of the marker. The
  // 64 characters taken are the length the first test requires of a secret.
  const std::string script = app.page_scripts(shell::StartMode::Normal).front();
  const std::string marker = "var SECRET = \"";
  return script.substr(script.find(marker) + marker.size(), 64);
}

// The answer may hold the platform's objects (a web view's pending reply), which live on the main thread
// only. A slow command settles on a worker; the worker's copy of the reply goes last, after the main
// thread has already delivered the answer. The answer must still be released on the main thread.
TEST(PageBridge, AnswersAreReleasedOnTheMainThreadWhenAWorkerSettles) {
  std::promise<void> settled;
  std::promise<void> delivered;
  // Set only after the fixture exists. The handler captures it by reference and first runs when
  // the message below is sent, by which time it points to the application.
  shell::App* app = nullptr;
  AppFixture fixture({}, [&](shell::Request& request) {
    // The task holds its own copy of the reply and keeps it until the gate opens. The gate is a
    // shared future because a std::function needs a callable that can be copied. A promise gives
    // out its future once, so this handler can serve one request only.
    app->tasks().spawn([reply = request.reply, &settled, gate = delivered.get_future().share()] {
      reply.resolve(nullptr);
      settled.set_value();
      gate.wait();
    });
    return true;
  });
  app = fixture.app.get();

  // Notes the thread on which the last reference to it is dropped.
  struct ReleaseProbe {
    std::thread::id* released_on;
    ~ReleaseProbe() { *released_on = std::this_thread::get_id(); }
  };
  std::thread::id released_on;
  std::vector<std::string> answers;
  auto probe = std::make_shared<ReleaseProbe>(&released_on);
  // As the page bridge writes it: the secret first.
  nlohmann::ordered_json message{
      {"secret", page_secret(*app)}, {"name", "slow"}, {"payload", {{"json", Json::object()}}}};
  // The probe is moved into the callback, which then holds the only reference, so the probe dies
  // exactly when the answer is released.
  app->page_message(message.dump(), {"main", "main", "vellmark://localhost/"},
                    [probe = std::move(probe), &answers](std::string text) { answers.push_back(std::move(text)); });

  // The order here makes the case. The worker has settled but still holds its copy of the reply,
  // the main thread delivers the answer, and only then may the worker go on and drop its copy
  // last.
  settled.get_future().wait();
  app->main_queue().drain();
  delivered.set_value();
  // The runtime destroys a task before it counts it as finished, so after this drain the worker's
  // copy is gone and `released_on` has its final value.
  app->tasks().drain();
  ASSERT_EQ(answers.size(), 1u);
  EXPECT_TRUE(Json::parse(answers[0])["ok"].get<bool>()) << answers[0];
  EXPECT_EQ(released_on, std::this_thread::get_id()) << "the answer was released on the worker";
}

// A display message needs neither name nor payload, but it does need the secret, and its state
// must be a JSON boolean: the string "on" is refused.
TEST(PageBridge, CarriesTheDisplayState) {
  const std::string secret(64, 'a');
  auto on = shell::parse_page_message(R"({"secret":")" + secret + R"(","display":true})", secret);
  ASSERT_TRUE(on.ok());
  EXPECT_EQ(on->display, true);
  EXPECT_FALSE(shell::parse_page_message(R"({"secret":")" + secret + R"(","display":"on"})", secret).ok());
  EXPECT_FALSE(shell::parse_page_message(R"({"display":true})", secret).ok());
}

TEST(PageBridge, CarriesContentRequests) {
  const std::string secret(64, 'a');
  auto load = shell::parse_page_message(R"({"secret":")" + secret + R"(","content":"https://example.org/"})", secret);
  ASSERT_TRUE(load.ok());
  EXPECT_EQ(load->content, "https://example.org/");
  // Left empty rather than false, so a content request cannot be taken for a display being
  // switched off.
  EXPECT_FALSE(load->display.has_value());
  EXPECT_EQ(load->period_ms, 0u) << "not told";
  auto timed = shell::parse_page_message(
      R"({"secret":")" + secret + R"(","content":"https://example.org/","period":60000})", secret);
  ASSERT_TRUE(timed.ok());
  EXPECT_EQ(timed->period_ms, 60000u);
  // A period given as a string is refused, not converted, and it fails the whole message instead
  // of falling back to 0.
  EXPECT_FALSE(shell::parse_page_message(
                   R"({"secret":")" + secret + R"(","content":"https://example.org/","period":"1"})", secret)
                   .ok());
  EXPECT_FALSE(shell::parse_page_message(R"({"secret":")" + secret + R"(","content":1})", secret).ok());
  EXPECT_FALSE(shell::parse_page_message(R"({"content":"https://example.org/"})", secret).ok());
}

}  // namespace
}  // namespace vd::test
