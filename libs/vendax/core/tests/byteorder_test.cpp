/*
 * Stores a 16-bit and a 32-bit value, then checks the bytes, lowest first, and that reading them
 * gives the value back.
 */
#include "vendax/core/byteorder.h"

#include <gtest/gtest.h>

namespace {

TEST(ByteOrder, LittleEndianBothWays) {
  uint8_t b[4];
  QPutLE16(b, 0xBEEF);
  EXPECT_EQ(b[0], 0xEF);
  EXPECT_EQ(b[1], 0xBE);
  EXPECT_EQ(QGetLE16(b), 0xBEEF);
  QPutLE32(b, 0x80A1B2C3u);
  EXPECT_EQ(b[0], 0xC3);
  EXPECT_EQ(b[1], 0xB2);
  EXPECT_EQ(b[2], 0xA1);
  EXPECT_EQ(b[3], 0x80);
  EXPECT_EQ(QGetLE32(b), 0x80A1B2C3u);
  EXPECT_EQ(int32_t(QGetLE32(b)), -2136886589) << "the top bit comes back as the sign";
}

} // namespace
