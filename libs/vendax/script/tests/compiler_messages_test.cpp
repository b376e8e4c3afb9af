// The compiler's message list: levels, lines, files and the text form.
#include "vendax/core/tests/support.h"
#include "vendax/script/script_messages.h"

#include <gtest/gtest.h>

using namespace vtest;

namespace {

// A message source the tests can steer. While reading is false it returns false and leaves line
// and file untouched, so the list has to supply its own defaults.
struct FakePlace : QScriptMessageSource {
  bool reading = true;
  int line = 0;
  qstring file = "a/b.rsx";
  bool GetMessagePlace(int &l, qstring &f) const override {
    if (!reading) return false;
    l = line;
    f = file;
    return true;
  }
};

TEST(ScriptMessages, TextFormWithLevelLineAndFile) {
  FakePlace place;
  QScriptMessages m(&place);
  place.line = 4;
  m.Add(QSMSG_ERROR, "Arrays are limited to a size of %d.", 100);
  place.line = 0;
  m.Add(QSMSG_FATAL, "Not all scopes are closed (missing '}').");
  m.Add(QSMSG_WARN, "w");
  place.reading = false;
  m.Add(7, "no file");
  qstring text;
  m.GetText(text);
  EXPECT_STREQ(text.GetCString(),
               "ERROR : Arrays are limited to a size of 100. line 5 in a/b.rsx\n"
               "FATAL : Not all scopes are closed (missing '}'). line 1 in a/b.rsx\n"
               "WARN : w line 1 in a/b.rsx\n"
               "NONE : no file line 0 in NONE\n");
  EXPECT_EQ(m.Count(), 4);
  EXPECT_EQ(m.MaxLevel(), 7);
}

// Levels of 0 and below are not stored. The warning carries the formatted text, "zero 1", not the
// raw format string.
TEST(ScriptMessages, NonErrorsAreRefusedWithAWarning) {
  MessageCapture capture;
  QScriptMessages m;
  m.Add(0, "zero %d", 1);
  m.Add(-3, "minus");
  EXPECT_EQ(m.Count(), 0);
  EXPECT_EQ(m.MaxLevel(), 0);
  ASSERT_EQ(capture.count(), 2u);
  EXPECT_EQ(capture.texts()[0], "Can't add non-error. 'zero 1'\n");
}

// Truncate keeps the first messages and works out the highest level again, so dropping levels 3
// and 2 brings it back to 1. A count beyond the end changes nothing.
TEST(ScriptMessages, TruncateAndClear) {
  QScriptMessages m;
  m.Add(1, "a");
  m.Add(3, "b");
  m.Add(2, "c");
  m.Truncate(1);
  EXPECT_EQ(m.Count(), 1);
  EXPECT_EQ(m.MaxLevel(), 1);
  m.Truncate(5);
  EXPECT_EQ(m.Count(), 1);
  m.Clear();
  EXPECT_EQ(m.Count(), 0);
  qstring text = "old";
  // GetText replaces the old content even when there are no messages.
  m.GetText(text);
  EXPECT_TRUE(text.IsEmpty());
}

// The limit of 10240 includes the terminating zero, which leaves 10239 characters.
TEST(ScriptMessages, LongTextsAreCutAt10240) {
  QScriptMessages m;
  std::string big(20000, 'x');
  m.Add(2, "%s", big.c_str());
  EXPECT_EQ(m.Get(0)->text.GetLength(), 10239);
}

// Levels outside 1 to 3 fall back to NONE, on both sides of the range.
TEST(ScriptMessages, LevelNames) {
  const struct {
    int level;
    const char *name;
  } cases[] = {{0, "NONE"}, {1, "WARN"}, {2, "ERROR"}, {3, "FATAL"}, {4, "NONE"}, {-1, "NONE"}};
  for (auto &c : cases) EXPECT_STREQ(GetMessageLevelName(c.level).GetCString(), c.name);
}

} // namespace
