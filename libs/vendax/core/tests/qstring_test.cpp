/*
 * Tests qstring: predicates, in-place edits, searches, comparisons, substrings, assignment, file
 * access and its second, 16-bit form. Tables of inputs and expected results drive much of it, and
 * MessageCapture checks the exact warnings. A string is in either the 8-bit or the 16-bit form,
 * and assignment or an explicit conversion can switch it. Many operations refuse the 16-bit form
 * with a message and a neutral result, and those tests also check that the text stays as it was.
 */
#include "vendax/core/memory.h"
#include "vendax/core/qstring.h"
#include "support.h"

#include <functional>
#include <gtest/gtest.h>
#include <string>

namespace {

// Makes a std::string so that EXPECT_EQ compares contents, not pointers. For a 16-bit string
// GetCString gives a fixed placeholder, so such texts are read with GetUCString instead.
std::string Text(const qstring &s) { return s.GetCString(); }

// IsFloat wants a digit before the point, so "1." passes while ".5" and "-.5" fail, and it takes
// no exponent. IsNumber accepts digits alone, without a sign. IsFileName accepts letters, digits,
// '_' and '.', and also the empty text, which the other two reject.
TEST(QString, Predicates) {
  struct Case {
    const char *text;
    bool isFloat, isNumber, isFileName;
  } cases[] = {
      {"-1.5", true, false, false},      {"1.", true, false, true},    {".5", false, false, true},
      {"1.2.3", false, false, true},     {"-", false, false, false},   {"", false, false, true},
      {"123", true, true, true},         {"-.5", false, false, false}, {"1e5", false, false, true},
      {"car_1.ini", false, false, true}, {"a b", false, false, false}, {"+1", false, false, false},
  };
  for (auto &c : cases) {
    qstring s(c.text);
    EXPECT_EQ(s.IsFloat(), c.isFloat) << c.text;
    EXPECT_EQ(s.IsNumber(), c.isNumber) << c.text;
    EXPECT_EQ(s.IsFileName(), c.isFileName) << c.text;
  }
}

// In-place edits: operation, input, expected text, expected result (where there is one).
TEST(QString, Edits) {
  using Op = std::function<bool(qstring &)>;
  // Wraps an edit that returns nothing so it fits the table. It reports true whatever happened, so
  // the result column means something just for the edits that return a bool themselves.
  auto plain = [](void (qstring::*f)()) {
    return Op([f](qstring &s) {
      (s.*f)();
      return true;
    });
  };
  // CutUnderscoredNumber removes a final underscore with the digits after it, even when there are
  // none, but leaves "_12" alone, where nothing would remain. MakeID maps accented letters to
  // their base letter, turns spaces into underscores and drops punctuation at the end, yet "!!!"
  // still gives "_". Convertenv replaces an unknown variable by nothing, accepts a name whose
  // closing percent sign is missing, and drops "%%" altogether.
  struct Case {
    const char *name;
    Op op;
    // Replace changes the first match and returns whether the text changed, so "ab" for "ab" is
    // false. ReplaceAll goes on behind what it inserted: "a" to "aa" therefore ends, and removing
    // "ab" from "aabbab" leaves an "ab" that is not looked at again. CutFile and CutPath divide at
    // the last slash or backslash, whichever comes later, and return false when there is none.
    const char *in, *out;
    bool result;
  } cases[] = {
      {"CutUnderscoredNumber", &qstring::CutUnderscoredNumber, "wheel_12", "wheel", true},
      {"CutUnderscoredNumber", &qstring::CutUnderscoredNumber, "wheel_", "wheel", true},
      {"CutUnderscoredNumber", &qstring::CutUnderscoredNumber, "12", "12", false},
      {"CutUnderscoredNumber", &qstring::CutUnderscoredNumber, "a_b1", "a_b1", false},
      {"CutUnderscoredNumber", &qstring::CutUnderscoredNumber, "_12", "_12", false},
      {"URLDecode", plain(&qstring::URLDecode), "a%4", "a%4", true},
      {"URLDecode", plain(&qstring::URLDecode), "a+b%41", "a bA", true},
      {"URLDecode", plain(&qstring::URLDecode), "%6a%6A%zz", "jj", true}, // "%zz" is byte 0
      {"URLEncode", plain(&qstring::URLEncode), "a b/\xe9", "a+b%2F%E9", true},
      {"MakeID", plain(&qstring::MakeID), "\xc4pfel und Birnen!", "APFEL_UND_BIRNEN", true},
      {"MakeID", plain(&qstring::MakeID), "!!!", "_", true},
      {"MakeID", plain(&qstring::MakeID), "caf\xe9 2", "CAFE_2", true},
      {"Convertenv", plain(&qstring::Convertenv), "%NOSUCHVAR_VK%/x", "/x", true},
      {"Convertenv", plain(&qstring::Convertenv), "a/%VK_TEST_ROOT%/b", "a//data/root/b", true},
      {"Convertenv", plain(&qstring::Convertenv), "x%VK_TEST_ROOT", "x/data/root", true},
      {"Convertenv", plain(&qstring::Convertenv), "100%% sure", "100 sure", true},
      {"CutFile", &qstring::CutFile, "data/cars\\car.ini", "data/cars", true},
      {"CutFile", &qstring::CutFile, "car.ini", "car.ini", false},
      {"CutPath", &qstring::CutPath, "data\\cars/car.ini", "car.ini", true},
      {"CutPath", &qstring::CutPath, "car.ini", "car.ini", false},
      {"CutExtension", &qstring::CutExtension, "a.b.ini", "a.b", true},
      {"CutExtension", &qstring::CutExtension, "readme", "readme", false},
      {"Capitalize(true)",
       [](qstring &s) {
         // With true just the first letter of the text becomes a capital; the rest is lowered and
         // leading spaces are stepped over.
         s.Capitalize(true);
         return true;
       },
       "  hELLO wORLD", "  Hello world", true},
      {"Capitalize(false)",
       [](qstring &s) {
         // With false each word gets its capital, accented Latin-1 letters included: byte E9
         // becomes C9 at the start of a word and stays E9 inside it.
         s.Capitalize(false);
         return true;
       },
       "hELLO  wORLD \xe9t\xe9", "Hello  World \xc9t\xe9", true},
      {"Replace", [](qstring &s) { return s.Replace("ab", "x"); }, "abcab", "xcab", true},
      {"Replace", [](qstring &s) { return s.Replace("ab", "ab"); }, "abc", "abc", false},
      {"Replace", [](qstring &s) { return s.Replace("zz", "x"); }, "abc", "abc", false},
      {"Replace", [](qstring &s) { return s.Replace("", "x"); }, "abc", "abc", false},
      {"ReplaceAll", [](qstring &s) { return s.ReplaceAll("a", "aa"); }, "banana", "baanaanaa",
       true},
      {"ReplaceAll", [](qstring &s) { return s.ReplaceAll("\\", "\\\\"); }, "a\\b", "a\\\\b", true},
      {"ReplaceAll", [](qstring &s) { return s.ReplaceAll("ab", ""); }, "aabbab", "ab", true},
      {"ReplaceAll(c)",
       [](qstring &s) {
         s.ReplaceAll('\\', '/');
         return true;
       },
       "a\\b\\c", "a/b/c", true},
      {"EscapeXML", plain(&qstring::EscapeXML), "<a href=\"x\">&</a>",
       "&lt;a href=&quot;x&quot;&gt;&amp;&lt;/a&gt;", true},
      {"EscapeAmpersands", plain(&qstring::EscapeAmpersands), "&Save & Exit", "&&Save && Exit",
       true},
      {"RemoveBackslashes", plain(&qstring::RemoveBackslashes), "a\\b\\\\c", "abc", true},
      {"ConvertSmartQuotes", plain(&qstring::ConvertSmartQuotes), "\x91it\x92s", "'it's", true},
      {"CutLeadingSpaces", plain(&qstring::CutLeadingSpaces), "  a b ", "a b ", true},
      {"CutTrailingSpaces", plain(&qstring::CutTrailingSpaces), " a b  ", " a b", true},
      {"CutTrailingLF", plain(&qstring::CutTrailingLF), "a\r\n\n", "a", true},
      {"CutTrailingNewlines", plain(&qstring::CutTrailingNewlines), "a \n\r", "a ", true},
      {"Reverse", plain(&qstring::Reverse), "abcd", "dcba", true},
      {"ToUpper", plain(&qstring::ToUpper), "ab\xe4\xff", "AB\xc4\xff", true},
      {"ToLower", plain(&qstring::ToLower), "AbC1", "abc1", true},
      {"CutChar(1)",
       [](qstring &s) {
         s.CutChar(1);
         return true;
       },
       "abc", "ac", true},
      {"CutChar(9)",
       [](qstring &s) {
         // An index past the end leaves the text alone.
         s.CutChar(9);
         return true;
       },
       "abc", "abc", true},
      {"CutLastChar", plain(&qstring::CutLastChar), "abc", "ab", true},
      {"CutLastChar", plain(&qstring::CutLastChar), "", "", true},
      {"CutFirstChar", [](qstring &s) { return s.CutFirstChar() == 3; }, "abc", "bc", true},
  };
  // Convertenv reads the environment when the loop runs the edit, so both variables must be
  // settled first. The unsetenv makes sure the unknown name really is unknown.
  setenv("VK_TEST_ROOT", "/data/root", 1);
  unsetenv("NOSUCHVAR_VK");
  for (auto &c : cases) {
    qstring s(c.in);
    bool r = c.op(s);
    EXPECT_EQ(Text(s), c.out) << c.name << " of '" << c.in << "'";
    EXPECT_EQ(r, c.result) << c.name << " of '" << c.in << "'";
  }
}

TEST(QString, Queries) {
  qstring s("a/b.c/b");
  EXPECT_EQ(s.FindChar('b'), 2);
  EXPECT_EQ(s.FindChar('z'), -1);
  // The terminator does not count as a character of the text.
  EXPECT_EQ(s.FindChar(0), -1);
  EXPECT_EQ(s.FindLast('b'), 6);
  EXPECT_EQ(qstring("").FindLast('b'), -1);
  EXPECT_EQ(s.Find("b.c"), 2);
  // Searching for empty text finds nothing, so Contains("") is false, although BeginsWith("") is
  // true for a string that has text.
  EXPECT_EQ(s.Find(""), -1);
  EXPECT_EQ(qstring().Find("a"), -1);
  EXPECT_TRUE(s.Contains("/b"));
  EXPECT_FALSE(s.Contains(""));
  EXPECT_EQ(s.Count('/'), 2);
  EXPECT_EQ(s.GetLastChar(), 'b');
  EXPECT_EQ(qstring().GetLastChar(), 0);
  EXPECT_FALSE(s.ContainsUppercase());
  EXPECT_TRUE(qstring("abC").ContainsUppercase());
  EXPECT_TRUE(s.BeginsWith("a/"));
  EXPECT_TRUE(s.BeginsWith(""));
  EXPECT_FALSE(s.BeginsWith((const char *)nullptr));
  // A string that was never given text begins with nothing, not even "".
  EXPECT_FALSE(qstring().BeginsWith(""));
  EXPECT_TRUE(s.EndsAt("c/b"));
  EXPECT_FALSE(s.EndsAt("C/b"));
  EXPECT_FALSE(qstring("b").EndsAt("ab"));
  EXPECT_EQ(qstring("42").ToInt(), 42);
  // Without text both conversions give -1, which a caller can't tell from a real "-1".
  EXPECT_EQ(qstring().ToInt(), -1);
  EXPECT_DOUBLE_EQ(qstring("2.5").ToFloat(), 2.5);
  EXPECT_DOUBLE_EQ(qstring().ToFloat(), -1.0);
}

// The order ignores case, so "ABC" and "abc" are neither less nor greater than each other. Bytes
// compare as unsigned, which puts 0xE9 after 'z'; as signed values it would come before. A text
// that is the start of another sorts first.
TEST(QString, ComparisonOrder) {
  struct Case {
    const char *a, *b;
    bool lt, le, gt, ge;
  } cases[] = {
      {"abc", "ABD", true, true, false, false},  {"abc", "abc", false, true, false, true},
      {"ab", "abc", true, true, false, false},   {"abc", "", false, false, true, true},
      {"", "", false, true, false, true},        {"", "a", true, true, false, false},
      {"ABC", "abc", false, true, false, true},  {"b", "a\xff", false, false, true, true},
      {"a\xe9", "az", false, false, true, true},
  };
  for (auto &c : cases) {
    qstring a(c.a), b(c.b);
    EXPECT_EQ(a < b, c.lt) << c.a << " < " << c.b;
    EXPECT_EQ(a <= b, c.le) << c.a << " <= " << c.b;
    EXPECT_EQ(a > b, c.gt) << c.a << " > " << c.b;
    EXPECT_EQ(a >= b, c.ge) << c.a << " >= " << c.b;
  }
  EXPECT_TRUE(qstring("abc") == "abc");
  // Equality does regard case, so two strings can satisfy both <= and >= and still not be equal.
  EXPECT_FALSE(qstring("abc") == "ABC");
  // Null, the empty text and a string never assigned all compare as equal.
  EXPECT_TRUE(qstring() == nullptr);
  EXPECT_TRUE(qstring("") == nullptr);
  EXPECT_TRUE(qstring("x") == qstring("x"));
  EXPECT_TRUE(qstring("x") != qstring("X"));
  EXPECT_TRUE(qstring("x") != "y");
  EXPECT_FALSE(qstring() != "");
}

// Both ends are inclusive, so 0..0 gives one character, and -1 as the end means the last one. A
// start outside the text moves to the nearest character: -3 becomes 0, and 9 becomes 5, which
// gives "f". Another end before the start, such as 4..2 or 1..-5, gives empty text.
TEST(QString, GetSubstring) {
  struct Case {
    const char *text;
    int from, to;
    const char *out;
  } cases[] = {
      {"abcdef", 2, -1, "cdef"}, {"abcdef", 4, 2, ""},     {"abcdef", 0, 0, "a"},
      {"abcdef", -3, 1, "ab"},   {"abcdef", 3, 99, "def"}, {"abcdef", 9, -1, "f"},
      {"", 0, -1, ""},           {"abcdef", 1, -5, ""},
  };
  for (auto &c : cases)
    EXPECT_EQ(Text(qstring(c.text).GetSubstring(c.from, c.to)), c.out)
        << c.text << " " << c.from << ".." << c.to;
}

// Unlike GetSubstring, the end is exclusive here: 1 to 3 gives "bc". Reversed bounds are swapped,
// except that an end of 0 means the rest of the text, so 2 and 0 give "cdef". A start past the end
// gives empty text instead of the last character.
TEST(QString, SubstringConstructor) {
  EXPECT_EQ(Text(qstring("abcdef", 1, 3)), "bc");
  EXPECT_EQ(Text(qstring("abcdef", 3, 1)), "bc");
  EXPECT_EQ(Text(qstring("abcdef", 2, 0)), "cdef");
  EXPECT_EQ(Text(qstring("abcdef", 9, 99)), "");
  EXPECT_EQ(Text(qstring(nullptr, 0, 3)), "");
}

// A CR LF line comes back up to its CR; the LF then starts the rest.
TEST(QString, GetLineTakesLinesOffTheFront) {
  qstring s("a\r\nb\n");
  EXPECT_EQ(Text(s.GetLine()), "a\r");
  EXPECT_EQ(Text(s), "\nb\n");
  EXPECT_EQ(Text(s.GetLine()), "\n");
  EXPECT_EQ(Text(s.GetLine()), "b\n");
  EXPECT_EQ(Text(s), "");
  qstring rest("no end");
  // Text without a line end is not handed out and stays in the string, so a loop that runs until
  // the string is empty must deal with such a rest itself.
  EXPECT_EQ(Text(rest.GetLine()), "");
  EXPECT_EQ(Text(rest), "no end");
  qstring lf("x\ny\r\n");
  EXPECT_EQ(Text(lf.GetLine()), "x\n");
  EXPECT_EQ(Text(lf.GetLine()), "y\r");
  EXPECT_EQ(Text(lf), "\n");
}

TEST(QString, ConstructionAndAssignment) {
  qstring none;
  EXPECT_EQ(Text(none), "");
  EXPECT_TRUE(none.IsEmpty());
  EXPECT_EQ(none.GetLength(), 0);
  qstring copyOfNone(none);
  EXPECT_TRUE(copyOfNone.IsEmpty());

  qstring s;
  s = "";
  EXPECT_TRUE(s.IsEmpty());
  s = "abc";
  s = (const char *)nullptr;
  EXPECT_EQ(Text(s), "");
  s = -42;
  EXPECT_EQ(Text(s), "-42");
  s = s; // self-assignment keeps the text
  EXPECT_EQ(Text(s), "-42");
  // The source lies in the buffer being overwritten, so its text must be read before that buffer
  // is changed or released.
  s = s.GetCString() + 1; // from inside our own buffer
  EXPECT_EQ(Text(s), "42");

  qstring t("x");
  t += "y";
  t += 'z';
  // A zero character adds nothing, otherwise the text would end here and hide what follows.
  t += '\0';
  t += 7;
  t += 4000000000u;
  t += 1.5;
  t += nullptr;
  t += qstring("!");
  // The pieces are xyz, 7, 4000000000, 1.500000 and the exclamation mark: the unsigned value does
  // not wrap to a negative one, a double gets six decimals, and null adds nothing.
  EXPECT_EQ(Text(t), "xyz74000000000"
                     "1.500000!");
  t = "ab";
  // Each append doubles the text, ab to abab to abababab. The length to copy must be fixed
  // beforehand, as the source itself grows.
  t += t.GetCString(); // the source moves when the buffer grows
  t += t.GetCString();
  EXPECT_EQ(Text(t), "abababab");
  EXPECT_EQ(Text(qstring("a") + "b"), "ab");
  EXPECT_EQ(Text(qstring("a") + qstring()), "a");
  t = "abc";
  t.Clear();
  EXPECT_TRUE(t.IsEmpty());
  t.Free();
  EXPECT_EQ(Text(t), "");
  // The string is usable again after Free, just like a new one.
  t += "again";
  EXPECT_EQ(Text(t), "again");
}

TEST(QString, IndexOutOfRangeWarnsAndGivesTheTerminator) {
  vtest::MessageCapture cap;
  qstring s("abc");
  s[1] = 'X';
  EXPECT_EQ(Text(s), "aXc");
  // The terminator's index is within the range, so reading it gives 0 without a message.
  EXPECT_EQ(s[3], 0);
  EXPECT_EQ(cap.count(), 0u);
  EXPECT_EQ(s[4], 0);
  EXPECT_EQ(s[-1], 0);
  const qstring &c = s;
  EXPECT_EQ(c[7], 0);
  // One message for each of the three bad indexes. The const operator names itself differently,
  // which shows which overload was called.
  ASSERT_EQ(cap.count(), 3u);
  EXPECT_EQ(cap.texts()[0], "qstring(aXc): ([]) index 4 out of range (0..3)\n");
  EXPECT_EQ(cap.texts()[1], "qstring(aXc): ([]) index -1 out of range (0..3)\n");
  EXPECT_EQ(cap.texts()[2], "qstring(aXc): (const[]) index 7 out of range (0..3)\n");
  qstring none;
  EXPECT_EQ(none[0], 0);
  // Indexing outside the range must not have touched the text.
  EXPECT_EQ(Text(s), "aXc");
}

TEST(QString, SixteenBitForm) {
  qstring u;
  u = u"abc";
  EXPECT_TRUE(u.IsUnicode());
  EXPECT_EQ(u.GetLength(), 3);
  // Each form answers a request for the other with fixed placeholder text and does not convert, so
  // callers need IsUnicode or an explicit conversion first.
  EXPECT_EQ(Text(u), "<unicodestr-nyi>");
  EXPECT_EQ(std::u16string(qstring("x").GetUCString()), u"ucstr if ascii NYI");
  EXPECT_TRUE(u == "abc");
  EXPECT_FALSE(u == "ab");
  qstring copy(u);
  EXPECT_TRUE(copy.IsUnicode());
  EXPECT_EQ(std::u16string(copy.GetUCString()), u"abc");
  EXPECT_TRUE(u.BeginsWith(u"ab"));
  EXPECT_FALSE(u.BeginsWith(u"b"));
  // These two edits, like FindChar below, do work on the 16-bit form.
  u.CutFirstChar();
  u.CutTrailingNewlines();
  EXPECT_EQ(std::u16string(u.GetUCString()), u"bc");
  EXPECT_EQ(u.FindChar('c'), 1);
  // A null byte pointer carries no form of its own, while the byte text assigned next switches the
  // string back to 8-bit.
  u = (const char *)nullptr; // empties and stays 16-bit
  EXPECT_TRUE(u.IsUnicode());
  EXPECT_TRUE(u.IsEmpty());
  u = "plain";
  EXPECT_FALSE(u.IsUnicode());

  // Bytes 128-255 widen to the same code points.
  qstring w("A\xe9\xff");
  w.ASCII2UC();
  ASSERT_TRUE(w.IsUnicode());
  EXPECT_EQ(std::u16string(w.GetUCString()),
            std::u16string({u'A', char16_t(0xe9), char16_t(0xff)}));
  w = u"A\u00e9\u20ac";
  // U+00E9 fits in a byte and is kept as E9; U+20AC lies above 255 and becomes a question mark.
  w.UC2ASCII();
  EXPECT_FALSE(w.IsUnicode());
  EXPECT_EQ(Text(w), "A\xe9?");
}

// The refusals of the 16-bit form: the exact text, and the string unchanged.
TEST(QString, SixteenBitRefusals) {
  // Some of the messages carry this prefix and others don't, so each row spells out its text in
  // full.
  const std::string E = "** Error: ";
  // Each op makes one refused call and, where there is a return value, checks it inside the
  // lambda. GetSubstring and GetLine hand back a string that is itself 16-bit.
  struct Case {
    std::function<void(qstring &)> op;
    std::string message;
  } cases[] = {
      {[](qstring &s) { s += "x"; }, E + "qstring:operator+=(const char*) nyi for unicode\n"},
      {[](qstring &s) { EXPECT_EQ(s.GetLastChar(), 0); },
       "qstring:GetLastChar() nyi for Unicode\n"},
      {[](qstring &s) { EXPECT_EQ(s.Find("a"), -1); }, E + "qstring:Find() nyi for unicode\n"},
      {[](qstring &s) { EXPECT_FALSE(s.Contains("a")); },
       "qstring:Contains(const char*) NYI for UC\n"},
      {[](qstring &s) { EXPECT_FALSE(s.ContainsUppercase()); },
       "qstring:ContainsUppercase() NYI for UC\n"},
      {[](qstring &s) { EXPECT_EQ(s.Count('a'), 0); }, "qstring:Count(c) NYI for UC\n"},
      {[](qstring &s) { s.ReplaceAll('a', 'b'); }, "qstring:ReplaceAll(from,to) NYI for Unicode\n"},
      {[](qstring &s) { EXPECT_FALSE(s.BeginsWith("a")); },
       E + "qstring:BeginsWith() use unicode version of BeginsWith().\n"},
      {[](qstring &s) { EXPECT_FALSE(s.EndsAt("a")); }, E + "qstring:EndsAt() NYI for Unicode\n"},
      {[](qstring &s) { EXPECT_FALSE(s.CutFile()); }, "qstring:CutFile() NYI for Unicode\n"},
      {[](qstring &s) { EXPECT_FALSE(s.CutPath()); }, "qstring:CutPath() NYI for Unicode\n"},
      {[](qstring &s) { EXPECT_FALSE(s.CutExtension()); },
       "qstring:CutExtension() NYI for Unicode\n"},
      {[](qstring &s) { s.Capitalize(true); }, "qstring:Capitalize() NYI for Unicode\n"},
      {[](qstring &s) { s.CutTrailingSpaces(); }, "qstring:CutTrailingSpaces() NYI for Unicode\n"},
      {[](qstring &s) { s.CutTrailingLF(); }, "qstring:CutTrailingLF() NYI for Unicode\n"},
      {[](qstring &s) { EXPECT_FALSE(s.IsNumber()); }, "qstring:IsNumber() nyi for UC\n"},
      {[](qstring &s) { EXPECT_FALSE(s.IsFloat()); }, "qstring:IsFloat() nyi for UC\n"},
      {[](qstring &s) { EXPECT_FALSE(s.IsFileName()); }, "qstring:IsFileName() nyi for UC\n"},
      {[](qstring &s) { EXPECT_FALSE(s.CutUnderscoredNumber()); },
       "qstring:CutUnderscoredNumber() nyi for UC\n"},
      {[](qstring &s) { EXPECT_TRUE(s.GetSubstring(0, 1).IsUnicode()); },
       "qstring:GetSubstring() NYI for Unicode\n"},
      {[](qstring &s) { EXPECT_TRUE(s.GetLine().IsUnicode()); },
       "qstring:GetLine() NYI for Unicode\n"},
      {[](qstring &s) { s.MakeID(); }, "qstring:MakeID() nyi for UC\n"},
      {[](qstring &s) { s.Convertenv(); }, "qstring:Convertenv() nyi for UC\n"},
      {[](qstring &s) { s.ASCII2UC(); }, "qstring::ASCII2UC(); string is already unicode\n"},
      {[](qstring &s) { EXPECT_FALSE(s.ToFile("never-written")); },
       E + "qstring:ToFile() NYI for unicode\n"},
      {[](qstring &s) { EXPECT_FALSE(s == qstring("x")); },
       "qstring::friend operator==(qstring&x,qstring&y) NYI\n"},
      {[](qstring &s) { EXPECT_TRUE(s != qstring("x")); },
       "qstring::friend operator!=(qstring&x,qstring&) NYI\n"},
      {[](qstring &s) { EXPECT_FALSE(s != "<unicodestr-nyi>"); },
       "qstring::friend operator!=(qstring&x,const char*) NYI\n"},
  };
  vtest::MessageCapture cap;
  for (auto &c : cases) {
    qstring s;
    // A fresh string for each row. Its 'a' and final newline would let calls such as ReplaceAll or
    // CutTrailingLF show up as a change if they went ahead.
    s = u"a b\n";
    // Has to come right before the call, so that the count of 1 covers this row alone.
    cap.clear();
    c.op(s);
    ASSERT_EQ(cap.count(), 1u) << c.message;
    EXPECT_EQ(cap.texts()[0], c.message);
    EXPECT_TRUE(s.IsUnicode()) << c.message;
    EXPECT_EQ(std::u16string(s.GetUCString()), u"a b\n") << c.message;
  }
  cap.clear();
  qstring a("x");
  // The refusal works the other way round too: an 8-bit string does not compare itself with a
  // 16-bit prefix.
  EXPECT_FALSE(a.BeginsWith(u"x"));
  EXPECT_EQ(cap.all(), E + "qstring:BeginsWith() NYI for ASCII\n");
  cap.clear();
  EXPECT_TRUE(UC2QC(u"x").IsEmpty());
  EXPECT_EQ(cap.all(), E + "UC2QC nyi\n");
}

TEST(QString, EscapedCopiesAreCountedBlocks) {
  // Taken before s exists, and yet the total rises by exactly 2 below: the string's own text is
  // not in this count, just the two copies.
  int before = qmemgetlivecount();
  qstring s("it's a\\b c");
  char *q = s.EscapeQuotes();
  char *u = s.URLEncodeCopy();
  EXPECT_EQ(qmemgetlivecount(), before + 2);
  // EscapeQuotes puts a backslash before the quote and before the backslash itself.
  EXPECT_STREQ(q, "it\\'s a\\\\b c");
  EXPECT_STREQ(u, "it%27s+a%5Cb+c");
  // The copies belong to the caller, who must give them back with qfree; destroying the string
  // does not do it.
  qfree(q);
  qfree(u);
  EXPECT_EQ(qmemgetlivecount(), before);
}

TEST(QString, Files) {
  vtest::TempDir dir;
  vtest::MessageCapture cap;
  qstring s("line 1\nline 2\n");
  ASSERT_TRUE(s.ToFile(dir.file("a.txt").c_str()));
  EXPECT_EQ(vtest::ReadFileBytes(dir.file("a.txt")), "line 1\nline 2\n");

  qstring back;
  EXPECT_TRUE(back.FromFile(dir.file("a.txt").c_str()));
  EXPECT_EQ(Text(back), "line 1\nline 2\n");

  vtest::WriteFileBytes(dir.file("empty"), "");
  // Old text makes it visible that reading an empty file clears the string.
  back = "old";
  // An empty file gives false just as a missing one does, so the message is what tells the two
  // apart.
  EXPECT_FALSE(back.FromFile(dir.file("empty").c_str()));
  EXPECT_TRUE(back.IsEmpty());
  EXPECT_EQ(cap.count(), 0u);

  std::string missing = dir.file("missing.txt");
  EXPECT_FALSE(back.FromFile(missing.c_str()));
  EXPECT_EQ(cap.all(), "qstring:FromFile(" + missing + "); file not found\n");
  cap.clear();
  // The folders in this path don't exist, so opening the file for writing fails.
  std::string bad = dir.file("no/such/folder.txt");
  EXPECT_FALSE(s.ToFile(bad.c_str()));
  EXPECT_EQ(cap.all(), "qstring:ToFile(" + bad + "); can't open file for writing\n");
}

} // namespace
