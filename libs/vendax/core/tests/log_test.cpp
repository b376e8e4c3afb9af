#include "vendax/core/log.h"
#include "support.h"

#include <gtest/gtest.h>

TEST(Messages, HooksReceiveTheFinishedTexts) {
  vtest::MessageCapture cap;
  qerr("bad %d", 7);
  qwarn("careful\n");
  qmsg("plain");
  qlogmsg("logged %s", "x");
  ASSERT_EQ(cap.count(), 4u);
  EXPECT_EQ(cap.texts()[0], "** Error: bad 7\n");
  EXPECT_EQ(cap.texts()[1], "careful\n");
  EXPECT_EQ(cap.texts()[2], "plain");
  EXPECT_EQ(cap.texts()[3], "logged x");
}

TEST(Messages, RemovingTheHookRestoresTheOldOne) {
  QOutputFunc before = qwarn_set_output(nullptr);
  {
    vtest::MessageCapture cap;
    EXPECT_NE(qwarn_set_output(nullptr), nullptr);
  }
  EXPECT_EQ(qwarn_set_output(before), nullptr);
}

TEST(Messages, FatalEndsWithFailure) {
  EXPECT_EXIT(qfatal("out of %s", "road"), testing::ExitedWithCode(1), "out of road");
}
