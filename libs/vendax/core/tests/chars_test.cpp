/*
 * Checks the character helpers against tables and small strings: accent folding and case in
 * Latin-1, edits made in place, hex digits and length-prefixed copies.
 */
#include "vendax/core/chars.h"
#include "support.h"

#include <gtest/gtest.h>
#include <string>

namespace {

// Case mapping is not symmetric: 228 goes up to 196, but 196 stays 196 on the way down. Don't rely
// on a round trip.
TEST(Chars, Latin1Mapping) {
  struct Case {
    int c, fold, upper, lower;
  } cases[] = {
      {'a', 'a', 'A', 'a'}, {'Z', 'Z', 'Z', 'z'}, {192, 'A', 192, 224}, {196, 'A', 196, 196},
      {199, 'C', 199, 199}, {208, 'D', 208, 208}, {216, 'O', 216, 216}, {221, 'Y', 221, 221},
      {224, 'a', 192, 224}, {229, 'a', 197, 229}, {231, 'c', 199, 231}, {239, 'i', 207, 239},
      {240, 'o', '?', 240}, {241, 'n', 209, 241}, {246, 'o', 214, 246}, {247, 247, 247, 247},
      {248, 'o', 216, 248}, {253, 'y', 221, 253}, {254, 254, 254, 254}, {255, 'y', 255, 255},
      {162, 'c', 162, 162}, {215, 215, 215, 215}, {0, 0, 0, 0},
  };
  for (auto &c : cases) {
    EXPECT_EQ(QFoldAccent(c.c), c.fold) << c.c;
    EXPECT_EQ(QToUpper(c.c), c.upper) << c.c;
    EXPECT_EQ(QToLower(c.c), c.lower) << c.c;
  }
  // A plain (signed) char is taken as its byte.
  EXPECT_EQ(QToUpper(char(0xe4)), 0xc4);
  EXPECT_EQ(QFoldAccent(char(0xc4)), 'A');
}

TEST(Chars, StringEdits) {
  char s[] = "\xe4hm, Ok\r\n\n";
  QCutTrailingNewlines(s);
  EXPECT_STREQ(s, "\xe4hm, Ok");
  // Each edit works on the result of the one before, so the \xc4 made here stays in the lowercase
  // result below.
  QStrUpper(s);
  EXPECT_STREQ(s, "\xc4HM, OK");
  QStrLower(s);
  EXPECT_STREQ(s, "\xc4hm, ok");
  EXPECT_EQ(qstrlen("abc"), 3);
  EXPECT_EQ(qstrlen(nullptr), 0);
}

// The rejected characters sit next to the valid ranges. 202 and -54 are one byte seen as unsigned
// and as signed.
TEST(Chars, HexDigit) {
  struct Case {
    int c, value;
  } cases[] = {{'0', 0},  {'9', 9},  {'a', 10}, {'f', 15}, {'A', 10}, {'F', 15},
               {'g', -1}, {'G', -1}, {'/', -1}, {':', -1}, {'`', -1}, {'@', -1},
               {' ', -1}, {0, -1},   {-54, -1}, {202, -1}};
  for (auto &c : cases) EXPECT_EQ(QHexDigit(c.c), c.value) << c.c;
}

TEST(Chars, PascalCopy) {
  vtest::MessageCapture cap;
  const unsigned char *p = QC2Pascal("abc");
  EXPECT_EQ(p[0], 3);
  EXPECT_EQ(std::string((const char *)p + 1, 3), "abc");
  EXPECT_EQ(QC2Pascal("")[0], 0);
  EXPECT_EQ(cap.count(), 0u);

  std::string longText(300, 'x');
  p = QC2Pascal(longText.c_str());
  // The length is a single byte, so 300 characters are cut to 255.
  EXPECT_EQ(p[0], 255);
  EXPECT_EQ(std::string((const char *)p + 1, 255), std::string(255, 'x'));
  ASSERT_EQ(cap.count(), 1u);
  EXPECT_EQ(cap.texts()[0], "QC2Pascal(" + longText + "): string is too large\n");
}

} // namespace
