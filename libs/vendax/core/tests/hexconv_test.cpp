#include "support.h"
#include "vendax/core/qcolor.h"
#include "vendax/core/qstring.h"

#include <gtest/gtest.h>
#include <string>

namespace {

TEST(HexConversions, StringFromHex) {
  struct Case {
    const char *hex, *text;
  } cases[] = {
      {"414243", "ABC"},
      {"616", "a"}, // an odd last digit is dropped
      {"", ""},
      {"4g41", "\x04"
               "A"},     // "0x4g" reads as 4
      {"41004142", "A"}, // a zero byte ends the text
      {"ff7F", "\xff\x7f"},
  };
  for (const Case &c : cases) {
    qstring s(c.hex);
    s.FromHex();
    EXPECT_EQ(std::string(s.GetCString()), c.text) << "hex '" << c.hex << "'";
  }
}

TEST(HexConversions, StringQ2UC) {
  qstring s("004100e920ac12");
  s.Q2UC();
  ASSERT_TRUE(s.IsUnicode());
  EXPECT_EQ(std::u16string(s.GetUCString()), u"A\u00e9\u20ac");

  vtest::MessageCapture cap;
  s.Q2UC();
  EXPECT_EQ(cap.all(), "qstring::Q2UC(); string is already unicode\n");
  EXPECT_EQ(std::u16string(s.GetUCString()), u"A\u00e9\u20ac");
}

TEST(HexConversions, ColourSetHex) {
  struct Case {
    const char *hex;
    uint32_t rgba;
  } cases[] = {
      {"FF8000", 0xFF8000FF},   {"00000000", 0x00000000},
      {"", 0x000000FF},         {"ABC", 0xAB0C00FF},        // a last single digit counts alone
      {"11223344", 0x11223344}, {"1122334455", 0x11223344}, // pairs after the fourth are ignored
      {"ff", 0xFF0000FF},
  };
  for (const Case &c : cases) {
    QColor col(1, 2, 3, 4);
    col.SetHex(c.hex);
    EXPECT_EQ(col.GetRGBA(), c.rgba) << "hex '" << c.hex << "'";
  }
}

} // namespace
