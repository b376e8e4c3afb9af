// Numbers read from fixed positions of a command line, as every command
// family reads them.
#include "engine/scripting/rcommandargs.h"

#include "vendax/core/qstring.h"

#include <gtest/gtest.h>

namespace {

TEST(CommandArgs, NumbersAtAFixedPosition) {
  struct Case {
    const char *line;
    int pos;
    int asInt;
    float asFloat;
  } cases[] = {
      {"realtime 2", 9, 2, 2.0f},
      {"realtime    -1.25", 9, -1, -1.25f},  // blanks skipped
      {"realtime +3x", 9, 3, 3.0f},          // stops at what does not fit
      {"realtime 1.5e2 more", 9, 1, 150.0f}, // an exponent
      {"realtime 1.5e", 9, 1, 1.5f},         // an exponent without digits is not one
      {"realtime .5", 9, 0, 0.5f},
      {"realtime fast", 9, 0, 0.0f}, // no number
      {"realtime -", 9, 0, 0.0f},
      {"realtime 0x10", 9, 0, 0.0f}, // decimal only
      {"realtime inf", 9, 0, 0.0f},
      {"realtime", 9, 0, 0.0f},      // past the end
      {"arbrate 1 2.5", 8, 1, 1.0f}, // two numbers, two positions
      {"arbrate 1 2.5", 10, 2, 2.5f},
      {"arbrate 1 2.5", 9, 2, 2.5f},  // the blank before the second is skipped
      {"arbrate 12 2.5", 9, 2, 2.0f}, // a longer first number runs into it
      {"big 99999999999999", 4, 2147483647, 1e14f},
  };
  for (const Case &c : cases) {
    EXPECT_EQ(vkCommandInt(c.line, c.pos), c.asInt) << c.line << " @" << c.pos;
    EXPECT_FLOAT_EQ(vkCommandFloat(c.line, c.pos), c.asFloat) << c.line << " @" << c.pos;
  }
}

TEST(CommandArgs, RestOfLineAndDollars) {
  EXPECT_STREQ(vkCommandRest("echo  two blanks ", 5), " two blanks ");
  EXPECT_STREQ(vkCommandRest("echo", 5), "");
  EXPECT_STREQ(vkCommandRest("echo", 4), "");
  qstring word = "my$file$name";
  vkCommandDollarsToBlanks(word);
  EXPECT_STREQ(word.GetCString(), "my file name");
}

} // namespace
