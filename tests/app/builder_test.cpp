/*
 * Checks how an application run ends, in exit status, standard error text and exit work, and how a
 * named thread hands back a value or a failure. A scripted backend returns a prepared outcome in
 * place of a real loop, and a probe service fails its set-up or counts its exit calls, so each
 * table row drives one way through the builder. The thread tests run small functions on a thread
 * with a given stack size and examine what the join returns.
 */
#include "app/builder.hpp"

#include <gtest/gtest.h>
#include <pthread.h>

#include <limits>
#include <stdexcept>

#include "support/app_fixture.hpp"
#include "sys/named_thread.hpp"

namespace vd::test {
namespace {

class ScriptedBackend final : public shell::Backend {
 public:
  explicit ScriptedBackend(shell::RunOutcome outcome) : outcome_(std::move(outcome)) {}
  shell::RunOutcome run(shell::Host&) override { return outcome_; }
  void wake() override {}
  void eval(const std::string&, const std::string&) override {}
  Status open_uri(const std::string&) override { return failure("no desktop"); }
  Status reveal_item(const std::string&) override { return failure("no desktop"); }

 private:
  shell::RunOutcome outcome_;
};

class ProbeService final : public shell::Service {
 public:
  ProbeService(bool fail, int* exits) : fail_(fail), exits_(exits) {}
  std::string_view name() const override { return "probe"; }
  Status setup(shell::ServiceHost&) override { return fail_ ? failure("no probe today") : success(); }
  bool handle(shell::Invocation&) override { return false; }
  void on_exit() override { ++*exits_; }

 private:
  bool fail_;
  // Points at a counter owned by the test, because the service itself is handed over to the
  // builder. The counter has to outlive the builder.
  int* exits_;
};

TEST(Builder, ExitStatusAndMessagePerOutcome) {
  using K = shell::RunOutcome::Kind;
  struct Case {
    const char* label;
    bool service_fails;
    shell::RunOutcome outcome;
    int status;
    std::string message;
    int exits;
  };
  // The row with the failing service still scripts a clean quit with code 0, so its status 101 can
  // only come from the service's failure and not from the backend.
  const Case cases[] = {
      {"quit", false, {K::Quit, 0, {}}, 0, "", 1},
      {"explicit exit code", false, {K::Quit, 3, {}}, 3, "", 1},
      {"service fails to initialise",
       true,
       {K::Quit, 0, {}},
       101,
       "error while running the application: the service probe failed to initialise: no probe today\n",
       0},
      {"platform build fails",
       false,
       {K::BuildFailed, 101, "no display"},
       101,
       "error while running the application: no display\n",
       0},
      {"set-up fails", false, {K::SetupFailed, 101, "no window"}, 101, "Failed to setup app: no window\n", 0},
      // A second start ran no loop of its own: no exit work, nothing of it written over the running one's files.
      {"handed to the display that runs", false, {K::Handed, 0, {}}, 0, std::string(shell::kHandedOver) + "\n", 0},
  };
  for (const auto& c : cases) {
    int exits = 0;
    ScriptedBackend backend(c.outcome);
    shell::Builder builder;
    builder.service(std::make_unique<ProbeService>(c.service_fails, &exits));
    ::testing::internal::CaptureStderr();
    int status = builder.run(test_context(), backend);
    std::string message = ::testing::internal::GetCapturedStderr();
    EXPECT_EQ(status, c.status) << c.label;
    EXPECT_EQ(message, c.message) << c.label;
    EXPECT_EQ(exits, c.exits) << c.label << ": exit work runs only after a loop that ran";
  }
}

// Reads the attributes of the calling thread, so it has to run on the thread being measured.
std::size_t own_stack_size() {
  pthread_attr_t attr;
  pthread_getattr_np(pthread_self(), &attr);
  std::size_t size = 0;
  pthread_attr_getstacksize(&attr, &size);
  pthread_attr_destroy(&attr);
  return size;
}

TEST(NamedThread, RunsWithTheStackItAskedFor) {
  constexpr std::size_t kStack = 8 * 1024 * 1024;
  auto joined = shell::run_on_thread<std::size_t>("gen-app-context", kStack, own_stack_size);
  ASSERT_TRUE(joined.ok()) << joined.error();
  ASSERT_TRUE(joined->value.has_value());
  // A lower bound, since the system may report more than the 8 MiB asked for.
  EXPECT_GE(*joined->value, kStack);
}

TEST(NamedThread, FailuresComeBackAtTheJoin) {
  auto thrown =
      shell::run_on_thread<int>("gen-app-context", 1 << 20, []() -> int { throw std::runtime_error("bad pattern"); });
  // The outer result says whether the thread could be started, the inner value whether its
  // function returned. A throw leaves the outer one ok, with no value and the exception's text in
  // `failure`.
  ASSERT_TRUE(thrown.ok());
  EXPECT_FALSE(thrown->value.has_value());
  EXPECT_EQ(thrown->failure, "thread 'gen-app-context' failed: bad pattern");

  // Half the largest size_t is about 2^63 bytes on a 64-bit system, more than can be mapped, so
  // here the outer result itself fails.
  auto unstartable =
      shell::run_on_thread<int>("gen-app-context", std::numeric_limits<std::size_t>::max() / 2, [] { return 1; });
  EXPECT_FALSE(unstartable.ok());
}

}  // namespace
}  // namespace vd::test
