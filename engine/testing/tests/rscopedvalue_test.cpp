// A global changed for a test's scope is back as it was when the scope ends,
// also when a failed assertion ends it early.
#include "engine/testing/rscopedvalue.h"

#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>

namespace {

int gValue = 1;
void (*gHook)() = nullptr;
void Hook() {}
int gUndone = 0;

TEST(ScopedValue, TheOldValueComesBackEvenAfterAFailedAssertion) {
  EXPECT_FATAL_FAILURE(
      {
        RScopedValue keepHook(gHook, &Hook);
        RScopedValue keepValue(gValue, 5);
        ASSERT_EQ(gValue, 6) << "left early";
      },
      "left early");
  EXPECT_EQ(gHook, nullptr);
  EXPECT_EQ(gValue, 1);
  {
    RScopedValue outer(gValue, 2);
    {
      RScopedValue inner(gValue, 3);
      EXPECT_EQ(gValue, 3);
    }
    EXPECT_EQ(gValue, 2);
  }
  EXPECT_EQ(gValue, 1);
}

TEST(ScopeExit, TheUndoRunsOnceAtTheEndOfTheScope) {
  gUndone = 0;
  EXPECT_FATAL_FAILURE(
      {
        RScopeExit undo([] { gUndone++; });
        ASSERT_EQ(gUndone, 1) << "left early";
      },
      "left early");
  EXPECT_EQ(gUndone, 1);
}

} // namespace
