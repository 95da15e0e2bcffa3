/*
 * Drives an EscapeGuard on a fake clock, with three callbacks that stand in for the display: one
 * hands a press to the page, one presses again, one is told that the page is stuck. A test sends a
 * press, then answers it through answer_all or lets time run out, and reads the counters. True
 * ends the press, false leads to another press after kResend, and silence for kAnswer counts as
 * stuck.
 */
#include "display/escape_guard.hpp"

#include <gtest/gtest.h>

#include <sstream>
#include <utility>
#include <vector>

#include "support/fake_clock.hpp"

namespace vd::shell::test {
namespace {

using namespace std::chrono_literals;

// The guard is declared last because it is built from the clock and the log, which must exist by
// then. Its callbacks capture this, so a Guarded has to stay where it was built.
struct Guarded {
  std::shared_ptr<vd::test::FakeClock> clock = std::make_shared<vd::test::FakeClock>();
  std::ostringstream log;
  std::vector<std::function<void(bool)>> handed;  // presses the page has, not answered yet
  unsigned presses = 0;                           // kept presses pressed again
  unsigned stuck = 0;
  EscapeGuard guard{clock,
                    log,
                    {[this](std::function<void(bool)> answered) { handed.push_back(std::move(answered)); },
                     [this] {
                       // Sending through the guard again puts the press back in handed, so a test
                       // can refuse it round after round.
                       ++presses;
                       guard.send();
                     },
                     [this] { ++stuck; }}};

  void answer_all(bool taken) {
    // The list is emptied before the answers run, so a press handed over meanwhile waits for the
    // next call and cannot disturb the loop.
    for (auto& answered : std::exchange(handed, {})) answered(taken);
  }
};

TEST(EscapeGuard, APressThePageAnswersInTimeIsDone) {
  Guarded g;
  g.guard.send();
  g.guard.send();
  g.clock->advance(EscapeGuard::kAnswer - 1ms);
  g.answer_all(true);
  g.clock->advance(EscapeGuard::kAnswer * 3);
  EXPECT_EQ(g.stuck, 0u);
  EXPECT_EQ(g.presses, 0u);
}

TEST(EscapeGuard, APressThatFoundNoPageIsPressedAgainUntilOneTakesItOrItGivesUp) {
  Guarded g;
  g.guard.send();
  g.answer_all(false);
  g.clock->advance(EscapeGuard::kResend - 1ms);
  EXPECT_EQ(g.presses, 0u);
  g.clock->advance(1ms);
  EXPECT_EQ(g.presses, 1u);
  g.answer_all(true);
  g.clock->advance(EscapeGuard::kAnswer * 2);
  EXPECT_EQ(g.presses, 1u) << "taken: no more";

  // A page that never comes: pressed again for a while, then told once.
  g.guard.send();
  // The presses still number 1 from the part above, hence 1 + kResendsMost below: a press that was
  // taken uses up nothing of the next one's allowance. The surplus rounds show that neither the
  // presses nor the log line go on after giving up.
  for (unsigned i = 0; i <= EscapeGuard::kResendsMost + 5; ++i) {
    g.answer_all(false);
    g.clock->advance(EscapeGuard::kResend);
  }
  EXPECT_EQ(g.presses, 1u + EscapeGuard::kResendsMost);
  EXPECT_EQ(g.log.str(), "vellmark: an Escape press found no display page to take it\n");
  EXPECT_EQ(g.stuck, 0u);
}

TEST(EscapeGuard, APageThatDoesNotAnswerIsStuckAndItsLateAnswerCountsForNothing) {
  Guarded g;
  g.guard.send();
  g.clock->advance(EscapeGuard::kAnswer - 1ms);
  EXPECT_EQ(g.stuck, 0u);
  g.clock->advance(1ms);
  EXPECT_EQ(g.stuck, 1u);
  // False would normally bring another press after kResend; here the wait has already ended as
  // stuck, so none may follow.
  g.answer_all(false);
  g.clock->advance(EscapeGuard::kAnswer * 2);
  EXPECT_EQ(g.presses, 0u) << "the press went with the stuck page";
  EXPECT_EQ(g.stuck, 1u);

  // The next round is guarded anew.
  g.guard.send();
  g.clock->advance(EscapeGuard::kAnswer);
  EXPECT_EQ(g.stuck, 2u);
}

}  // namespace
}  // namespace vd::shell::test
