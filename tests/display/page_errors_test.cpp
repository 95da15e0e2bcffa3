// What is kept of the page's script errors: the count of a load, the lines logged, and the text made fit
// for one line whatever the web process sent.
#include "display/page_errors.hpp"

#include <gtest/gtest.h>

#include <limits>
#include <string>

namespace vd::shell::test {
namespace {

TEST(PageErrors, CountsEveryErrorLogsTheFirstFewAndStartsAnewAtALoad) {
  PageErrors errors;
  EXPECT_FALSE(errors.restart()) << "nothing to forget";
  for (unsigned n = 1; n <= PageErrors::kLoggedPerLoad + 2; ++n)
    EXPECT_EQ(errors.add("e" + std::to_string(n)), n <= PageErrors::kLoggedPerLoad) << n;
  errors.add_untold(10);
  EXPECT_EQ(errors.count(), PageErrors::kLoggedPerLoad + 12);
  EXPECT_EQ(errors.last(), "e" + std::to_string(PageErrors::kLoggedPerLoad + 2));
  EXPECT_TRUE(errors.restart());
  EXPECT_EQ(errors.count(), 0u);
  EXPECT_EQ(errors.last(), "");
  EXPECT_TRUE(errors.add("again")) << "each load logs its own first errors";
  // A web process that claims more than can be counted stops the count at its top.
  errors.add_untold(std::numeric_limits<unsigned>::max());
  EXPECT_EQ(errors.count(), std::numeric_limits<unsigned>::max());
}

TEST(PageErrorText, OneLineOfValidTextAtMostSoLong) {
  const std::string most(PageErrors::kTextMost, 'x');
  std::string long_umlauts;
  for (std::size_t i = 0; i < PageErrors::kTextMost + 5; ++i) long_umlauts += "\u00e4";
  std::string cut_umlauts;
  for (std::size_t i = 0; i + 1 < PageErrors::kTextMost; ++i) cut_umlauts += "\u00e4";
  const struct {
    const char* what;
    std::string raw;
    std::string text;
  } cases[] = {
      {"as it came", "TypeError: x is undefined (https://a.example/app.js:12)",
       "TypeError: x is undefined (https://a.example/app.js:12)"},
      {"line breaks and tabs", "Error: one\ntwo\r\nthree\tfour", "Error: one two  three four"},
      {"script line separators", "a\u2028b\u2029c", "a b c"},
      {"other control characters",
       "a\x1b[31mb\x7f"
       "c\u0085d",
       "a [31mb c d"},
      {"a nul byte", std::string("a\0b", 3), "a\ufffdb"},
      {"invalid UTF-8",
       "a\xff\xfe"
       "b",
       "a\ufffd\ufffdb"},
      {"exactly the most", most, most},
      {"longer, cut with an ellipsis", most + "yy", std::string(PageErrors::kTextMost - 1, 'x') + "\u2026"},
      {"cut between characters, not bytes", long_umlauts, cut_umlauts + "\u2026"},
      {"empty", "", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(page_error_text(c.raw), c.text) << c.what;
}

}  // namespace
}  // namespace vd::shell::test
