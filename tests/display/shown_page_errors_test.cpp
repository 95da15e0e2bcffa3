/*
 * Counts the errors of the view on show and limits how many are logged. Each report names the view
 * it came from and then the view shown; when they differ it is refused and the count stays. A new
 * document in the shown view, or a change of view, clears what was kept.
 */
#include "display/shown_page_errors.hpp"

#include <gtest/gtest.h>

namespace vd::shell::test {
namespace {

TEST(ShownPageErrors, OnlyTheShownViewsErrorsCountAndEachNewDocumentOrViewStartsTheCountAnew) {
  ShownPageErrors errors;
  bool logged = false;
  EXPECT_FALSE(errors.add(1, kPageView, "Error: while off", logged)) << "nothing shown";
  EXPECT_FALSE(errors.add(2, 1, "Error: unseen", logged)) << "a view loading unseen";
  EXPECT_FALSE(errors.add_untold(2, 1, 5));
  EXPECT_EQ(errors.count(), 0u);

  // Goes one past the limit: that error is still counted, but no longer logged.
  for (unsigned n = 1; n <= PageErrors::kLoggedPerLoad + 1; ++n) {
    ASSERT_TRUE(errors.add(1, 1, "Error: " + std::to_string(n), logged));
    EXPECT_EQ(logged, n <= PageErrors::kLoggedPerLoad) << n;
  }
  EXPECT_TRUE(errors.add_untold(1, 1, 10));
  EXPECT_FALSE(errors.add_untold(1, 1, 0));
  // The loop gave kLoggedPerLoad + 1 and the untold ones 10; they leave the last text as it was.
  EXPECT_EQ(errors.count(), PageErrors::kLoggedPerLoad + 11);
  EXPECT_EQ(errors.last(), "Error: " + std::to_string(PageErrors::kLoggedPerLoad + 1));

  EXPECT_FALSE(errors.new_document(2)) << "another view's document";
  EXPECT_TRUE(errors.new_document(1));
  EXPECT_FALSE(errors.new_document(1)) << "nothing left to forget";
  EXPECT_EQ(errors.count(), 0u);
  EXPECT_TRUE(errors.add(1, 1, "Error: again", logged));
  EXPECT_TRUE(logged) << "a new load's first errors are logged again";

  // The view shown changes (a renewal, a switch-off): the count is of the new one.
  errors.follow(2);
  EXPECT_EQ(errors.count(), 0u);
  EXPECT_EQ(errors.last(), "");
}

}  // namespace
}  // namespace vd::shell::test
