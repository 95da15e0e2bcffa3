/*
 * Checks how a list of addresses separated by white space becomes a rotation of pages.
 * turn_addresses splits the text; PageTurn takes it through set, hands out current and next, and
 * moves one page on at each advance. Element counts are kept by address, and lead works out how
 * early the next page is loaded.
 */
#include "display/page_turn.hpp"

#include <gtest/gtest.h>

namespace vd::shell::test {
namespace {

using std::chrono::milliseconds;
using Pages = std::vector<std::string>;

TEST(PageTurn, TheAddressesSeparatedByWhiteSpace) {
  const struct {
    const char* url;
    Pages pages;
  } cases[] = {
      {"https://a.example/", {"https://a.example/"}},
      {"", {}},
      {" \t\n", {}},
      {"https://a.example/ https://b.example/", {"https://a.example/", "https://b.example/"}},
      {"  https://a.example/\n\nhttps://b.example/\t https://c.example/x?y=1  ",
       {"https://a.example/", "https://b.example/", "https://c.example/x?y=1"}},
      {"https://a.example/\r\nhttps://a.example/", {"https://a.example/", "https://a.example/"}},
  };
  for (const auto& c : cases) EXPECT_EQ(turn_addresses(c.url), c.pages) << c.url;
}

TEST(PageTurn, EachTickTheNextAndAfterTheLastTheFirst) {
  PageTurn turn;
  EXPECT_EQ(turn.current(), "");
  EXPECT_TRUE(turn.set("a b c"));
  EXPECT_TRUE(turn.several());
  Pages seen;
  for (int tick = 0; tick < 7; ++tick) {
    seen.push_back(turn.current());
    // Asking for the next page does not move the turn: at tick 2 it answers "a" while the current
    // page is still "c".
    EXPECT_EQ(turn.next(), turn_addresses("a b c")[(tick + 1) % 3]);
    turn.advance();
  }
  EXPECT_EQ(seen, (Pages{"a", "b", "c", "a", "b", "c", "a"}));

  // The same list again keeps the turn where it is; another starts at its first page.
  EXPECT_FALSE(turn.set(" a\nb  c "));
  // Seven advances over three pages left the turn at index 7 % 3 = 1, and set with equal addresses
  // did not reset it.
  EXPECT_EQ(turn.current(), "b");
  EXPECT_TRUE(turn.set("c d"));
  EXPECT_EQ(turn.current(), "c");
}

TEST(PageTurn, OnePageIsEveryTurn) {
  PageTurn turn;
  turn.set("https://a.example/");
  EXPECT_FALSE(turn.several());
  turn.advance();
  EXPECT_EQ(turn.current(), "https://a.example/");
  EXPECT_EQ(turn.next(), "https://a.example/");
}

TEST(PageTurn, EachPageKeepsItsOwnElementCountWhileInTheTurn) {
  PageTurn turn;
  turn.set("a b");
  EXPECT_EQ(turn.elements_of("a"), 0u);
  turn.shown_with("a", 400);
  turn.shown_with("b", 90);
  EXPECT_EQ(turn.elements_of("a"), 400u);
  turn.set("b c");
  EXPECT_EQ(turn.elements_of("a"), 0u) << "gone with its page";
  EXPECT_EQ(turn.elements_of("b"), 90u);
}

TEST(PageTurn, TheNextPageIsLoadedAtMostFifteenSecondsAndHalfAPeriodAhead) {
  // Half of 5000 ms is 2500; half of 60000 would be 30000, so the cap of 15000 applies.
  EXPECT_EQ(PageTurn::lead(milliseconds(5000)), milliseconds(2500));
  EXPECT_EQ(PageTurn::lead(milliseconds(60000)), milliseconds(15000));
  EXPECT_EQ(PageTurn::lead(milliseconds(0)), milliseconds(0));
}

}  // namespace
}  // namespace vd::shell::test
