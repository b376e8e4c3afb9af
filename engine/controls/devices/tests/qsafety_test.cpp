// The safety word as text, in English and French.
#include "engine/controls/devices/qsafety.h"
#include "vendax/core/qstring.h"

#include <gtest/gtest.h>

#include <string>

namespace {

TEST(QSafety, TextsOfTheSetBitsInTheirOrder) {
  struct Case {
    int flags;
    bool french;
    const char *text;
  } cases[] = {
      {0, false, "SAFE"},
      {0, true, "OK"},
      {-1, false, "Unknown"},
      {-1, true, "Inconnue"},
      {0x3, false, "Emergency button\nPanic button"},
      {0x1, true, "Arr\xeat d'urgence"},          // Windows-1252
      {0x18000, true, ""},                        // the seat sides have no French text
      {0x4000 | 0x8000, false, "SeatLeft\nGate"}, // 15 and 16 come before 14
      {0x20000 | 0x10, true, "Platform\nBridge"},
      {0x40000, false, ""}, // above bit 17: nothing
  };
  for (const Case &c : cases) {
    qstring out = "old";
    QSafety::GetText(c.flags, out, c.french);
    EXPECT_STREQ(out.GetCString(), c.text) << std::hex << c.flags << (c.french ? " fr" : " en");
  }
}

} // namespace
