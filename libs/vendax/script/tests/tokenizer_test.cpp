// The tokenizer of .rsx sources: a table of texts and the tokens they give.
#include "vendax/core/tests/support.h"
#include "vendax/script/script_tokenizer.h"

#include <gtest/gtest.h>
#include <string>
#include <vector>

using namespace vtest;

namespace {

struct Tok {
  int code;
  std::string text;
  int line;
};

// OpenText already makes the first token current, so each pass records before it calls Next;
// calling Next first would lose that token. The end token is recorded too, which is why even an
// empty source gives one entry.
std::vector<Tok> Tokens(const std::string &source) {
  QScriptTokenizer t;
  EXPECT_TRUE(t.OpenText("test.rsx", source.data(), (int)source.size()));
  std::vector<Tok> out;
  // The bound keeps a tokenizer that never reaches its end from hanging the test: the list stops
  // at 1000 entries and the size check in the caller fails instead.
  for (int guard = 0; guard < 1000; guard++) {
    out.push_back({t.GetCode(), t.GetText(), t.GetLine()});
    if (t.GetCode() == QTOK_END) break;
    t.Next();
  }
  return out;
}

// The source is a std::string because OpenText is given its length, and longWord is joined on at
// run time.
struct TokCase {
  std::string source;
  std::vector<Tok> tokens; // the end token included
};

TEST(ScriptTokenizer, Table) {
  // 300 characters with the dollar sign. The first 255 are kept and the other 45 are dropped, not
  // returned as a second word: the next token is x.
  const std::string longWord = "$" + std::string(299, 'a');
  // A dot joins a number only with digits on both sides, and only once: 12.34.5 gives 12.34, a dot
  // and 5. An unknown escape such as \q loses its backslash. An unclosed string ends before the
  // line break, which still counts as a line; an unclosed comment runs to the end of the text.
  const TokCase cases[] = {
      {"1.5", {{QTOK_DECIMAL, "1.5", 0}, {QTOK_END, "", 0}}},
      {"1.", {{QTOK_INTEGER, "1", 0}, {QTOK_DOT, ".", 0}, {QTOK_END, "", 0}}},
      {".5", {{QTOK_DOT, ".", 0}, {QTOK_INTEGER, "5", 0}, {QTOK_END, "", 0}}},
      {"12.34.5",
       {{QTOK_DECIMAL, "12.34", 0}, {QTOK_DOT, ".", 0}, {QTOK_INTEGER, "5", 0}, {QTOK_END, "", 0}}},
      {"1.x", {{QTOK_INTEGER, "1", 0}, {QTOK_DOT, ".", 0}, {QTOK_WORD, "x", 0}, {QTOK_END, "", 0}}},
      {"== != <= >= = ! < >",
       {{QTOK_EQUAL, "==", 0},
        {QTOK_NOT_EQUAL, "!=", 0},
        {QTOK_LESS_EQUAL, "<=", 0},
        {QTOK_GREATER_EQUAL, ">=", 0},
        {QTOK_ASSIGN, "=", 0},
        {QTOK_NOT, "!", 0},
        {QTOK_LESS, "<", 0},
        {QTOK_GREATER, ">", 0},
        {QTOK_END, "", 0}}},
      {"||&&+++=",
       {{QTOK_BAR, "|", 0},
        {QTOK_BAR, "|", 0},
        {QTOK_AMPERSAND, "&", 0},
        {QTOK_AMPERSAND, "&", 0},
        {QTOK_PLUS, "+", 0},
        {QTOK_PLUS, "+", 0},
        {QTOK_PLUS, "+", 0},
        {QTOK_ASSIGN, "=", 0},
        {QTOK_END, "", 0}}},
      {"{}[];(),^~*/%-",
       {{QTOK_LBRACE, "{", 0},
        {QTOK_RBRACE, "}", 0},
        {QTOK_LBRACKET, "[", 0},
        {QTOK_RBRACKET, "]", 0},
        {QTOK_SEMICOLON, ";", 0},
        {QTOK_LPAREN, "(", 0},
        {QTOK_RPAREN, ")", 0},
        {QTOK_COMMA, ",", 0},
        {QTOK_CARET, "^", 0},
        {QTOK_TILDE, "~", 0},
        {QTOK_STAR, "*", 0},
        {QTOK_SLASH, "/", 0},
        {QTOK_PERCENT, "%", 0},
        {QTOK_MINUS, "-", 0},
        {QTOK_END, "", 0}}},
      {R"("a\nb\tc\"d\\e\q")", {{QTOK_STRING, "a\nb\tc\"d\\eq", 0}, {QTOK_END, "", 0}}},
      {"\"open line\nx", {{QTOK_STRING, "open line", 0}, {QTOK_WORD, "x", 1}, {QTOK_END, "", 1}}},
      {"\"open crlf\r\nx", {{QTOK_STRING, "open crlf", 0}, {QTOK_WORD, "x", 1}, {QTOK_END, "", 1}}},
      {"\"\"", {{QTOK_STRING, "", 0}, {QTOK_END, "", 0}}},
      {"\"at end", {{QTOK_STRING, "at end", 0}, {QTOK_END, "", 0}}},
      {"a # one\nb // two\nc /* three\n\n*/ d",
       {{QTOK_WORD, "a", 0},
        {QTOK_WORD, "b", 1},
        {QTOK_WORD, "c", 2},
        {QTOK_WORD, "d", 4},
        {QTOK_END, "", 4}}},
      {"a /* never closed\n\n", {{QTOK_WORD, "a", 0}, {QTOK_END, "", 2}}},
      {"$speed_2 IF if @x",
       {{QTOK_WORD, "$speed_2", 0},
        {QTOK_WORD, "IF", 0},
        {QTOK_WORD, "if", 0},
        {QTOK_WORD, "@x", 0},
        {QTOK_END, "", 0}}},
      {"pow $x to $y",
       {{QTOK_WORD, "pow", 0},
        {QTOK_WORD, "$x", 0},
        {QTOK_WORD, "to", 0},
        {QTOK_WORD, "$y", 0},
        {QTOK_END, "", 0}}},
      {"", {{QTOK_END, "", 0}}},
      {" \t\r\n ", {{QTOK_END, "", 1}}},
      {longWord + " x",
       {{QTOK_WORD, longWord.substr(0, 255), 0}, {QTOK_WORD, "x", 0}, {QTOK_END, "", 0}}},
  };
  for (const TokCase &c : cases) {
    // Cut to 40 characters so that the long word does not flood a failure message.
    SCOPED_TRACE(c.source.substr(0, 40));
    std::vector<Tok> got = Tokens(c.source);
    // Must stop the test on a mismatch, since the loop below indexes both lists by the size of
    // one.
    ASSERT_EQ(got.size(), c.tokens.size());
    for (size_t i = 0; i < got.size(); i++) {
      SCOPED_TRACE(i);
      EXPECT_EQ(got[i].code, c.tokens[i].code);
      EXPECT_EQ(got[i].text, c.tokens[i].text);
      EXPECT_EQ(got[i].line, c.tokens[i].line);
    }
  }
}

// Of 400 characters 255 are kept and 145 are read over up to the closing quote. Were they left in
// the source, they would come back as a word before y.
TEST(ScriptTokenizer, LongStringKeepsFirst255AndEndsAtQuote) {
  std::string body(400, 's');
  std::vector<Tok> got = Tokens("\"" + body + "\" y");
  ASSERT_EQ(got.size(), 3u);
  EXPECT_EQ(got[0].text, body.substr(0, 255));
  EXPECT_EQ(got[1].text, "y");
}

TEST(ScriptTokenizer, EndStaysEndAndStateCanBeRestored) {
  QScriptTokenizer t;
  const char *src = "int $a\n= 5";
  ASSERT_TRUE(t.OpenText("x.rsx", src, (int)strlen(src)));
  EXPECT_EQ(t.GetCode(), QTOK_WORD);
  QScriptToken saved;
  t.GetToken(saved);
  EXPECT_EQ(t.Next(), QTOK_WORD);
  EXPECT_EQ(t.Next(), QTOK_ASSIGN);
  EXPECT_EQ(t.GetLine(), 1);
  EXPECT_EQ(t.Next(), QTOK_INTEGER);
  EXPECT_EQ(t.Next(), QTOK_END);
  EXPECT_EQ(t.Next(), QTOK_END);
  t.SetToken(saved);
  EXPECT_STREQ(t.GetText(), "int");
  EXPECT_EQ(t.Next(), QTOK_WORD);
  EXPECT_STREQ(t.GetText(), "$a");
  EXPECT_EQ(t.GetLine(), 0);
  // Restart makes the first token current itself; no Next is needed.
  t.Restart();
  EXPECT_STREQ(t.GetText(), "int");
}

TEST(ScriptTokenizer, OpensFilesAndRefusesMissingOnes) {
  TempDir dir;
  WriteFileBytes(dir.file("a.rsx"), "int $x = 2\r\nfloat $y\r\n");
  QScriptTokenizer t;
  ASSERT_TRUE(t.Open(dir.file("a.rsx").c_str()));
  EXPECT_EQ(t.GetFileName(), qstring(dir.file("a.rsx").c_str()));
  EXPECT_STREQ(t.GetText(), "int");
  // Four steps from "int": $x, =, 2, float. The \r\n between them counts as one line.
  for (int i = 0; i < 4; i++) t.Next();
  EXPECT_STREQ(t.GetText(), "float");
  EXPECT_EQ(t.GetLine(), 1);
  QScriptTokenizer missing;
  EXPECT_FALSE(missing.Open(dir.file("none.rsx").c_str()));
  // After a failed Open the current token is the end, so a loop that reads until QTOK_END stops at
  // once.
  EXPECT_EQ(missing.GetCode(), QTOK_END);
  EXPECT_EQ(missing.Next(), QTOK_END);
}

TEST(ScriptTokenizer, WarningEchoesTheLineAndSkipsTheStatement) {
  MessageCapture capture;
  QScriptTokenizer t;
  const char *src = "a b c; d";
  ASSERT_TRUE(t.OpenText("x.rsx", src, (int)strlen(src)));
  t.Warning("odd");
  // The message counts lines from 1, GetLine from 0.
  EXPECT_EQ(capture.texts().at(0), "** Warning in line 1: odd\n");
  EXPECT_EQ(capture.texts().at(1), "=> a b c; d\n");
  // Warning has moved from a to the semicolon and stays on it, so the caller needs one Next to
  // reach d.
  EXPECT_EQ(t.GetCode(), QTOK_SEMICOLON);
  t.Next();
  EXPECT_STREQ(t.GetText(), "d");
}

TEST(ScriptTokenizer, SkipBlockPassesNestedBraces) {
  QScriptTokenizer t;
  const char *src = "{ a; { b; } c; } after";
  ASSERT_TRUE(t.OpenText("x.rsx", src, (int)strlen(src)));
  // Starts on the opening brace. The brace after b closes only the inner block; the one after c
  // ends the skip, and the token behind it becomes current.
  t.SkipBlock();
  EXPECT_STREQ(t.GetText(), "after");
}

} // namespace
