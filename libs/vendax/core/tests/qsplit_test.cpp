/*
 * Tests QSplit, which cuts a text into pieces by a delimiter type or by the caller's own
 * delimiters, and the related helpers for command lines, URL decoding and length-prefixed strings.
 * Most tests run a table of texts through a QSplit and compare its pieces, keys and warnings.
 * Pieces are read by index, or by key when the text was split at ampersands.
 */
#include "vendax/core/chars.h"
#include "vendax/core/qsplit.h"
#include "support.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

std::vector<std::string> Pieces(const QSplit &s) {
  std::vector<std::string> v;
  for (int i = 0; i < s.GetCount(); i++) v.push_back(s.GetArg(i).GetCString());
  return v;
}

using Words = std::vector<std::string>;

} // namespace

// Without FIELDS a run of delimiters counts as one, and delimiters at either end add nothing, so
// "x;;y;" gives x and y. TABS splits at the newline as well as the tab, but keeps spaces inside a
// piece.
TEST(QSplit, WordsAndFields) {
  struct Case {
    const char *text;
    int type, flags;
    Words pieces;
  } cases[] = {
      {"  a  b ", QSplit::WORDS, 0, {"a", "b"}},
      {"go 12\tfast\nnow", QSplit::WORDS, 0, {"go", "12", "fast", "now"}},
      {"", QSplit::WORDS, 0, {}},
      {" \t\n ", QSplit::WORDS, 0, {}},
      {nullptr, QSplit::WORDS, 0, {}},
      {"x;;y;", QSplit::SEMICOLON, 0, {"x", "y"}},
      {"a b\tc\n", QSplit::TABS, 0, {"a b", "c"}},
      {"/data/cars//x", QSplit::SLASH, 0, {"data", "cars", "x"}},
      // Fields: every delimiter ends one; the text after the last one is kept
      // unless empty.
      {"a;b;c", QSplit::SEMICOLON, QSplit::FIELDS, {"a", "b", "c"}},
      {"a;b;", QSplit::SEMICOLON, QSplit::FIELDS, {"a", "b"}},
      {"a;;b", QSplit::SEMICOLON, QSplit::FIELDS, {"a", "", "b"}},
      {";a", QSplit::SEMICOLON, QSplit::FIELDS, {"", "a"}},
      {"a b  c", QSplit::WORDS, QSplit::FIELDS, {"a", "b", "", "c"}},
      {"", QSplit::SLASH, QSplit::FIELDS, {}},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.text ? c.text : "(null)");
    QSplit s(c.text, c.type, c.flags);
    EXPECT_EQ(Pieces(s), c.pieces);
    // Pieces of these types have an empty key, not a null one; null is the answer for an index out
    // of range.
    for (int i = 0; i < s.GetCount(); i++) EXPECT_STREQ(s.GetKey(i), "");
  }
}

TEST(QSplit, OwnDelimiters) {
  // Each character of the second argument is a delimiter by itself, and runs collapse as they do
  // for words.
  EXPECT_EQ(Pieces(QSplit("a,b;;c", ",;")), (Words{"a", "b", "c"}));
  EXPECT_EQ(Pieces(QSplit("whole text", "")), (Words{"whole text"}));
  EXPECT_EQ(Pieces(QSplit("", "")), (Words{}));
}

TEST(QSplit, UnknownTypeWarnsAndGivesNothing) {
  vtest::MessageCapture cap;
  QSplit s("a b", 7);
  EXPECT_EQ(s.GetCount(), 0);
  ASSERT_EQ(cap.count(), 1u);
  EXPECT_EQ(cap.texts()[0], "QSplit: unknown split type 7\n");
}

// Pieces end at '&' and divide at their first '=', so "k=v=w&" gives key k with value v=w. One
// leading '&' is skipped and a trailing one adds nothing, but "&&" in the middle yields a piece
// with an empty key. A piece without '=' is kept with an empty value and draws a warning.
TEST(QSplit, KeysAndValues) {
  struct Case {
    const char *text;
    Words keys, values, warnings;
  } cases[] = {
      {"x=1&y=a%20b&z", {"x", "y", "z"}, {"1", "a b", ""}, {"z"}},
      {"&a=1+2&b=%41%42", {"a", "b"}, {"1 2", "AB"}, {}},
      {"a=1&&b=2", {"a", "", "b"}, {"1", "", "2"}, {""}},
      {"k=v=w&", {"k"}, {"v=w"}, {}},
      {"=7", {""}, {"7"}, {}},
      {"", {}, {}, {}},
      {"&", {}, {}, {}},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.text);
    vtest::MessageCapture cap;
    QSplit s(c.text, QSplit::AMPERSAND);
    // A wrong count has to stop the case here, since the loop below indexes the expected lists by
    // it.
    ASSERT_EQ(s.GetCount(), int(c.keys.size()));
    for (int i = 0; i < s.GetCount(); i++) {
      EXPECT_EQ(s.GetKey(i), c.keys[size_t(i)]);
      EXPECT_EQ(s.GetArg(i).GetCString(), c.values[size_t(i)]);
    }
    ASSERT_EQ(cap.count(), c.warnings.size());
    for (size_t i = 0; i < c.warnings.size(); i++)
      EXPECT_EQ(cap.texts()[i], "QSplit:SplitAmpersand; no '=' in arg '" + c.warnings[i] + "'\n");
  }
}

TEST(QSplit, ReadingPiecesAndValues) {
  QSplit s("speed=3*4&on=1&two=2&name=car+one&speed=9", QSplit::AMPERSAND);
  // The value is evaluated as an expression, 3*4 = 12, and the later speed=9 is passed over.
  EXPECT_EQ(s.GetInt("speed"), 12); // the first piece with the key
  EXPECT_STREQ(s.GetValue("name").GetCString(), "car one");
  EXPECT_TRUE(s.GetBool("on"));
  // A value of 2 does not read as true.
  EXPECT_FALSE(s.GetBool("two"));
  EXPECT_FALSE(s.GetBool("missing"));
  EXPECT_STREQ(s.GetValue("missing").GetCString(), "");
  // Keys are matched with regard to case.
  EXPECT_STREQ(s.GetValue("Speed").GetCString(), "");
  EXPECT_EQ(s.GetInt("missing"), 0);

  QSplit w("0x10 2.5 -3 word");
  EXPECT_EQ(w.GetInt(0), 16);
  EXPECT_DOUBLE_EQ(w.GetFloat(1), 2.5);
  EXPECT_EQ(w.GetInt(2), -3);
  // Below the first index, one past the last (3), and far beyond: the readers fall back to empty
  // text or zero without failing.
  for (int i : {-1, 4, 1000}) {
    EXPECT_STREQ(w.GetArg(i).GetCString(), "");
    EXPECT_EQ(w.GetInt(i), 0);
    EXPECT_EQ(w.GetFloat(i), 0.0);
    EXPECT_EQ(w.GetKey(i), nullptr);
  }
}

TEST(QSplit, ManyAndLongPieces) {
  std::string text;
  // The text ends in a delimiter, which must not add a 36th piece.
  for (int i = 0; i < 35; i++) text += "w" + std::to_string(i) + " ";
  QSplit s(text.c_str());
  ASSERT_EQ(s.GetCount(), 35);
  for (int i = 0; i < 35; i++) EXPECT_EQ(s.GetArg(i).GetCString(), "w" + std::to_string(i));

  std::string many;
  for (int i = 0; i < 25; i++) many += "k" + std::to_string(i) + "=" + std::to_string(i) + "&";
  QSplit kv(many.c_str(), QSplit::AMPERSAND);
  ASSERT_EQ(kv.GetCount(), 25);
  EXPECT_EQ(kv.GetInt("k24"), 24);

  std::string big(20000, 'x');
  QSplit b((big + " y").c_str());
  ASSERT_EQ(b.GetCount(), 2);
  // The overlong piece is cut to MAX_PIECE and its remainder dropped, so the next piece is "y" and
  // not the leftover x characters.
  EXPECT_EQ(b.GetArg(0).GetLength(), QSplit::MAX_PIECE);
  EXPECT_STREQ(b.GetArg(1).GetCString(), "y");
}

TEST(QSplitCmdLine, TwentyArgumentsAfterTheProgramName) {
  std::string line;
  for (int i = 1; i <= 21; i++) line += " arg" + std::to_string(i);
  vtest::MessageCapture cap;
  int argc = 0;
  char **argv = QSplitCmdLine(line.c_str(), &argc);
  ASSERT_EQ(cap.count(), 1u);
  EXPECT_EQ(cap.texts()[0], "QSplitCmdLine: more args than space (21 found, max=20)\n");
  // The program name plus the 20 arguments kept. The message counts the 21 found, and a null
  // pointer follows the last entry.
  EXPECT_EQ(argc, 21);
  EXPECT_STREQ(argv[0], "theprog.exe");
  for (int i = 1; i <= 20; i++) EXPECT_EQ(argv[i], "arg" + std::to_string(i));
  EXPECT_EQ(argv[21], nullptr);

  // A second call replaces the first, copies and all.
  argv = QSplitCmdLine("-track \"my track\"\t-x", &argc);
  EXPECT_EQ(cap.count(), 1u);
  ASSERT_EQ(argc, 5);
  EXPECT_STREQ(argv[1], "-track");
  // Quotation marks do not group words: "my track" is split at its space and the marks stay in the
  // pieces. The tab separates too, which makes four arguments plus the program name.
  EXPECT_STREQ(argv[2], "\"my");
  EXPECT_STREQ(argv[3], "track\"");
  EXPECT_STREQ(argv[4], "-x");
  EXPECT_EQ(argv[5], nullptr);
  argv = QSplitCmdLine("", &argc);
  EXPECT_EQ(argc, 1);
  EXPECT_EQ(argv[1], nullptr);
  QSplitCmdLineFree();
  // Freeing again with nothing left must do no harm.
  QSplitCmdLineFree();
}

// A plus becomes a space and %XX a byte, with hex digits in either case. An escape cut short by
// the end of the text is dropped, so "100%" gives "100" and "a%4" gives "a".
TEST(QURLDecode, Decoding) {
  struct Case {
    const char *text, *decoded;
  } cases[] = {
      {"a+b%41", "a bA"}, {"%7e%7E", "~~"}, {"plain", "plain"}, {"", ""},
      {"100%", "100"},    {"a%4", "a"},     {"%2B+", "+ "},
  };
  for (const Case &c : cases) {
    char buf[64];
    // The filler makes a missing terminator visible, as the comparison would run on into the '#'
    // characters.
    memset(buf, '#', sizeof buf);
    QURLDecode(c.text, buf);
    EXPECT_STREQ(buf, c.decoded) << c.text;
  }
}

TEST(QC2Pascal, LongTextsAreCutTo255) {
  std::string text(300, 'p');
  // Index 254 is the 255th character, so this marker must be the last one in the result.
  text[254] = 'e'; // the last character kept
  vtest::MessageCapture cap;
  const unsigned char *p = QC2Pascal(text.c_str());
  ASSERT_EQ(cap.count(), 1u);
  EXPECT_EQ(cap.texts()[0], "QC2Pascal(" + text + "): string is too large\n");
  // The first byte holds the length, which is why 255 is the most a text can have; the characters
  // start at p + 1.
  EXPECT_EQ(p[0], 255);
  EXPECT_EQ(std::string(reinterpret_cast<const char *>(p + 1), 255), text.substr(0, 255));

  cap.clear();
  p = QC2Pascal("short");
  EXPECT_EQ(cap.count(), 0u);
  EXPECT_EQ(p[0], 5);
  // Built with an explicit length, because the length byte, not a terminator, says where the text
  // ends.
  EXPECT_EQ(std::string(reinterpret_cast<const char *>(p + 1), 5), "short");
}
