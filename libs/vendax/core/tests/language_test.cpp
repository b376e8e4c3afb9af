/*
 * Loads text files into QLanguage and looks the strings up by index or key. The type number given
 * to the constructor picks the format: 1 is one string per line, 2 a tree with dotted keys, 3
 * lines of key=text in 8-bit or UTF-16. A lookup that finds nothing returns a visible placeholder,
 * the caller's default or the fallback language's answer, and the tests fix which of them wins.
 * Each test writes its own files, and a MessageCapture has to stand before the constructor where
 * loading itself gives the messages.
 */
#include "vendax/core/language.h"
#include "vendax/core/qinfo.h"
#include "support.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// UTF-16 little-endian bytes of s, with the mark in front.
std::string Utf16File(const std::u16string &s) {
  // Neither byte of the mark is zero, so building the string from a literal keeps both.
  std::string b = "\xFF\xFE";
  for (char16_t c : s) {
    // Low byte first: the euro sign 0x20AC becomes AC 20.
    b += char(c & 255);
    b += char(c >> 8);
  }
  return b;
}

// The text has four lines but three strings, since a last line without a line end is dropped. The
// empty line counts, so an index is the line number from 0, and the carriage return is not part of
// the string.
TEST(QLanguage, PlainLines) {
  vtest::TempDir tmp;
  vtest::WriteFileBytes(tmp.file("l.txt"), "first\r\nsecond\n\nlast without end");
  QLanguage l(tmp.file("l.txt").c_str(), 1);
  ASSERT_EQ(l.GetCount(), 3);
  EXPECT_STREQ(l.GetString(0), "first");
  EXPECT_STREQ(l.GetString(1), "second");
  EXPECT_STREQ(l.GetString(2), "");
  vtest::MessageCapture cap;
  EXPECT_STREQ(l.GetString(3), "???");
  EXPECT_STREQ(l.GetString(-1), "???");
  EXPECT_TRUE(cap.contains("QLanguage::GetString(3) out of range"));
  EXPECT_TRUE(cap.contains("QLanguage::GetString(-1) out of range"));
}

// A line without "=" names a group, which lasts to the closing brace or, without braces, to the
// next empty line; that is why lap has no "hud." in front. Blanks before a key are dropped, but
// those after the key and in the text stay, and the first "=" separates the two.
TEST(QLanguage, TreeForm) {
  vtest::TempDir tmp;
  vtest::WriteFileBytes(tmp.file("t.txt"), "menu\n"
                                           "{\n"
                                           "open=Open file\n"
                                           "  ; a comment\n"
                                           "  save as =Save = as \n"
                                           "}\n"
                                           "quit=Quit\n"
                                           "hud\r\n"
                                           "speed=km/h\r\n"
                                           "\n"
                                           "lap=Lap\n");
  QLanguage l(tmp.file("t.txt").c_str(), 2);
  EXPECT_EQ(l.GetCount(), 5);
  struct {
    const char *key, *text;
  } cases[] = {
      {"menu.open", "Open file"},
      {"menu.save as ", "Save = as "},
      {"quit", "Quit"},
      {"hud.speed", "km/h"},
      {"lap", "Lap"},
  };
  for (auto &c : cases) EXPECT_STREQ(l.GetString(c.key), c.text) << c.key;
}

// Only A and url count: the comment, the line without "=" and the unended last line are skipped.
TEST(QLanguage, KeyTextFile8Bit) {
  vtest::TempDir tmp;
  vtest::WriteFileBytes(tmp.file("k.txt"),
                        "A=x\r\n# note=no\nno equals here\nurl=a=b\nlast=unended");
  QLanguage l(tmp.file("k.txt").c_str(), 3);
  EXPECT_EQ(l.GetCount(), 2);
  EXPECT_STREQ(l.GetString("A"), "x");
  EXPECT_STREQ(l.GetString("url"), "a=b");
  EXPECT_STREQ(l.GetString("a", "dflt"), "dflt") << "case-sensitive";
  EXPECT_STREQ(l.GetString("# note"), "?# note?");
  EXPECT_STREQ(l.GetString("last"), "?last?");
}

// Strings from a UTF-16 file are read with GetStringUC; the 8-bit GetString finds them but returns
// a fixed placeholder. The unended last line is dropped here too.
TEST(QLanguage, KeyTextFileUtf16) {
  vtest::TempDir tmp;
  vtest::WriteFileBytes(tmp.file("u.txt"),
                        Utf16File(u"greet=Gr\u00fc\u00dfe \u20ac\r\n#c=no\nnone\nkey=val\nend=x"));
  QLanguage l(tmp.file("u.txt").c_str(), 3);
  EXPECT_EQ(l.GetCount(), 2);
  EXPECT_EQ(std::u16string(l.GetStringUC("greet")), u"Gr\u00fc\u00dfe \u20ac");
  EXPECT_EQ(std::u16string(l.GetStringUC("key")), u"val");
  EXPECT_STREQ(l.GetString("key"), "<unicodestr-nyi>");
  EXPECT_STREQ(l.GetString(0), "<unicodestr-nyi>");
  EXPECT_EQ(std::u16string(l.GetStringUC("end")), u"QLang:GetStrUC[end]");
  EXPECT_EQ(std::u16string(l.GetStringUC("end", u"d")), u"d");
}

TEST(QLanguage, FallbackAndMissingKeys) {
  vtest::TempDir tmp;
  vtest::WriteFileBytes(tmp.file("en.txt"), "ok=OK\ncancel=Cancel\n");
  vtest::WriteFileBytes(tmp.file("de.txt"), "ok=Gut\n");
  // en is declared first and so is destroyed after de, which gets its address below.
  QLanguage en(tmp.file("en.txt").c_str(), 3), de(tmp.file("de.txt").c_str(), 3);
  EXPECT_STREQ(de.GetString("cancel"), "?cancel?");
  EXPECT_STREQ(de.GetString("cancel", "dflt"), "dflt");
  EXPECT_EQ(std::u16string(de.GetStringUC("ok")), u"ucstr if ascii NYI");
  de.SetFallback(&en);
  EXPECT_STREQ(de.GetString("ok"), "Gut");
  EXPECT_STREQ(de.GetString("cancel"), "Cancel");
  EXPECT_STREQ(de.GetString("none", "dflt"), "?none?") << "the fallback is asked without default";
  std::string longKey(1500, 'k');
  // The key is cut to 1021 characters; with two question marks and the closing zero that makes
  // 1024 bytes.
  EXPECT_EQ(std::string(en.GetString(longKey.c_str())), "?" + std::string(1021, 'k') + "?");
}

// Entry 1000 fills the last slot, index 999, and each of the five after it replaces what is there
// with one warning. So k1005's text ends up at index 999, k999 keeps index 998, and k1000 is gone.
TEST(QLanguage, ThousandEntriesAtMost) {
  vtest::TempDir tmp;
  std::string lines;
  for (int i = 1; i <= 1005; i++)
    lines += "k" + std::to_string(i) + "=t" + std::to_string(i) + "\n";
  vtest::WriteFileBytes(tmp.file("many.txt"), lines);
  vtest::MessageCapture cap;
  QLanguage l(tmp.file("many.txt").c_str(), 3);
  EXPECT_EQ(l.GetCount(), 1000);
  EXPECT_STREQ(l.GetString(999), "t1005");
  EXPECT_STREQ(l.GetString("k999"), "t999");
  EXPECT_STREQ(l.GetString("k1000"), "?k1000?") << "overwritten";
  int warnings = 0;
  for (auto &t : cap.texts())
    if (t.find("QLanguage:Open(); too many strings in '" + tmp.file("many.txt") + "'") !=
        std::string::npos)
      warnings++;
  EXPECT_EQ(warnings, 5);
}

TEST(QLanguage, OpenFailuresAndResets) {
  vtest::TempDir tmp;
  vtest::WriteFileBytes(tmp.file("f.txt"), "a=b\n");
  QLanguage none(tmp.file("none.txt").c_str(), 3);
  EXPECT_EQ(none.GetCount(), 0);
  EXPECT_FALSE(none.Open());
  vtest::MessageCapture cap;
  QLanguage bad(tmp.file("f.txt").c_str(), 4);
  EXPECT_TRUE(cap.contains("QLanguage:Open(); bad type (4)"));
  EXPECT_FALSE(bad.Open());

  QLanguage l(tmp.file("f.txt").c_str(), 3), other;
  EXPECT_EQ(other.GetCount(), 0);
  EXPECT_STREQ(other.GetString("x"), "?x?");
  l.SetFallback(&other);
  // Clear drops the strings but keeps the type and the file name, so Open without arguments can
  // load them again. Reset sets the type to 0 as well.
  l.Clear();
  EXPECT_EQ(l.GetType(), 3);
  EXPECT_STREQ(l.GetString("a"), "?a?");
  EXPECT_TRUE(l.Open());
  EXPECT_STREQ(l.GetString("a"), "b");
  l.Reset();
  EXPECT_EQ(l.GetType(), 0);
  EXPECT_EQ(l.GetCount(), 0);
  // With a fallback still set, the answer would be "?a?", because the default isn't passed on.
  EXPECT_STREQ(l.GetString("a", "d"), "d") << "fallback dropped";
}

// This constructor only gives a message and leaves the object empty, whatever the tree holds.
TEST(QLanguage, FromSettingsTreeIsNotImplemented) {
  vtest::TempDir tmp;
  vtest::WriteFileBytes(tmp.file("lang.ini"), "ok=OK\n");
  QInfo info(tmp.file("lang.ini").c_str());
  vtest::MessageCapture cap;
  QLanguage l(info);
  EXPECT_TRUE(cap.contains("QInfo &info NYI"));
  EXPECT_EQ(l.GetCount(), 0);
}

} // namespace
