/*
 * Checks the arithmetic of places on budgets local to each test, then the scoped limit on the
 * budget the whole process shares.
 */
#include "os/thread_budget.h"

#include "gtest/gtest.h"
#include "os/cores.h"

namespace vekpage {
namespace {

TEST(ThreadBudgetTest, GivesNoMorePlacesThanTheLimitLeavesBesideTheCaller) {
  ThreadBudget budget(4);
  EXPECT_EQ(budget.InUse(), 1);
  EXPECT_EQ(budget.Take(2), 2);
  EXPECT_EQ(budget.Take(5), 1);  // the caller's thread is the fourth
  EXPECT_EQ(budget.Take(1), 0);
  EXPECT_EQ(budget.InUse(), 4);
  budget.Give(2);
  // One place is still taken, so 4 - 1 - 1 = 2 are left.
  EXPECT_EQ(budget.Take(3), 2);
  budget.Give(3);
  EXPECT_EQ(budget.InUse(), 1);
  EXPECT_EQ(budget.Take(0), 0);
  EXPECT_EQ(budget.Take(-1), 0);
}

TEST(ThreadBudgetTest, OneThreadLeavesNoPlace) {
  for (const int limit : {1, 0, -3}) {
    ThreadBudget budget(limit);
    EXPECT_EQ(budget.Limit(), 1) << limit;
    EXPECT_EQ(budget.Take(1), 0) << limit;
  }
}

TEST(ThreadBudgetTest, ALowerLimitKeepsThePlacesTakenAndGivesNoMore) {
  ThreadBudget budget(6);
  EXPECT_EQ(budget.Take(4), 4);
  budget.SetLimit(3);
  // 3 - 1 - 4 is below 0, which counts as nothing left.
  EXPECT_EQ(budget.Take(1), 0);
  budget.Give(3);
  // One place is still taken, so 3 - 1 - 1 = 1 is left.
  EXPECT_EQ(budget.Take(5), 1);
}

TEST(ThreadBudgetTest, AScopedLimitIsPutBackAfterwards) {
  ThreadBudget& shared = ThreadBudget::Shared();
  const int before = shared.Limit();
  // Holds only if nothing earlier in the process left the shared limit changed.
  EXPECT_EQ(before, UsableCores());
  {
    ScopedThreadLimit limit(2);
    EXPECT_EQ(shared.Limit(), 2);
    {
      ScopedThreadLimit none(0);  // no --jobs: the limit stands
      EXPECT_EQ(shared.Limit(), 2);
    }
    EXPECT_EQ(shared.Limit(), 2);
  }
  EXPECT_EQ(shared.Limit(), before);
}

}  // namespace
}  // namespace vekpage
