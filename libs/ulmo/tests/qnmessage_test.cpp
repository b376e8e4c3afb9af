/*
 * Checks the message buffer that packs typed values into bytes and reads them back. A test adds
 * fields, compares the raw bytes where the layout matters, then calls Rewind and reads the fields
 * in the order they were added, as the bytes carry no type marks. The rest covers the edges: full
 * messages, reads past the end, bad floats, strings with false lengths and oversized blocks.
 * Refusals are judged by the length or read index staying put and by the captured warning.
 */
#include "ulmo/qnmessage.h"

#include "vendax/core/tests/support.h"

#include <cmath>
#include <gtest/gtest.h>
#include <limits>
#include <string>
#include <vector>

namespace {

// Copies the whole content from the start, wherever the read index stands.
std::vector<unsigned char> Bytes(const QNMessage &m) {
  return std::vector<unsigned char>(m.GetData(), m.GetData() + m.GetLength());
}

// 123456 is hex 0001E240, stored low byte first unless swapped. Clear(true) sets aside the first
// four bytes for the stamp, hence length 4 before any field is added.
TEST(QNMessage, TimeStampInBothByteOrders) {
  struct Case {
    bool swap;
    std::vector<unsigned char> bytes;
  } cases[] = {{false, {0x40, 0xE2, 0x01, 0x00}}, {true, {0x00, 0x01, 0xE2, 0x40}}};
  for (const Case &c : cases) {
    QNMessage m;
    m.Clear(true);
    // Comes after Clear, which would drop the flag again.
    if (c.swap) m.SetByteSwap();
    EXPECT_EQ(m.GetLength(), 4);
    m.SetTime(123456);
    EXPECT_EQ(Bytes(m), c.bytes) << "swap " << c.swap;
    // The sum has to be right in either byte order, so a swapped stamp can't just be added to in
    // place: 123456 - 56 = 123400.
    m.AdjustTime(-56);
    // Rewind(true) reads the stamp and leaves the index behind it, at the first field.
    m.Rewind(true);
    EXPECT_EQ(m.GetTime(), 123400);
    EXPECT_EQ(m.GetReadIndex(), 4);
  }
}

// 1.5f is hex 3FC00000. A string is a two-byte length and its characters without a terminator;
// swapping reverses the length but not the characters or raw bytes. The unswapped row holds on a
// little-endian host.
TEST(QNMessage, FieldsRoundTripInBothByteOrders) {
  struct Case {
    bool swap;
    std::vector<unsigned char> bytes;
  } cases[] = {
      {false,
       {'x', 1, 0x34, 0x12, 0x78, 0x56, 0x34, 0x12, 0x00, 0x00, 0xC0, 0x3F, 3, 0, 'a', 'b', 'c',
        0xDE, 0xAD}},
      {true,
       {'x', 1, 0x12, 0x34, 0x12, 0x34, 0x56, 0x78, 0x3F, 0xC0, 0x00, 0x00, 0, 3, 'a', 'b', 'c',
        0xDE, 0xAD}},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.swap ? "byte-swap" : "host order");
    QNMessage m;
    m.Clear();
    if (c.swap) m.SetByteSwap();
    m.AddChar('x');
    m.AddBool(true);
    m.AddShort(0x1234);
    m.AddInt(0x12345678);
    m.AddFloat(1.5f);
    m.AddString("abc");
    const unsigned char raw[2] = {0xDE, 0xAD};
    m.AddChars(raw, 2);
    EXPECT_EQ(Bytes(m), c.bytes);

    m.Rewind();
    EXPECT_EQ(m.GetChar(), 'x');
    EXPECT_TRUE(m.GetBool());
    EXPECT_EQ(m.GetShort(), 0x1234);
    EXPECT_EQ(m.GetInt(), 0x12345678);
    EXPECT_EQ(m.GetFloat(), 1.5f);
    char small[3];
    // The full length 3 is returned though just "ab" and the terminator fit. The index still moves
    // past the whole string, or the raw bytes after it would be read from the wrong place.
    EXPECT_EQ(m.GetString(small, sizeof small), 3);
    EXPECT_STREQ(small, "ab");
    unsigned char back[2] = {};
    m.GetObject(back, 2);
    EXPECT_EQ(back[0], 0xDE);
    EXPECT_EQ(back[1], 0xAD);
    EXPECT_EQ(m.GetReadIndex(), m.GetLength());
  }
}

TEST(QNMessage, NegativeValuesAndBoolBytes) {
  QNMessage m;
  m.AddShort(-2);
  m.AddInt(-123456789);
  // A bool byte other than 1 still reads as true.
  const unsigned char seven = 7;
  m.AddChars(&seven, 1);
  m.Rewind();
  EXPECT_EQ(m.GetShort(), -2);
  EXPECT_EQ(m.GetInt(), -123456789);
  EXPECT_TRUE(m.GetBool());
}

// For the plain values the new length must stay below 2000: an int after 1995 bytes gives 1999 and
// fits, after 1996 it would give 2000 and is refused whole. Strings stop sooner: "abc" takes 2 + 3
// bytes and is accepted up to 1997 but refused at 1998.
TEST(QNMessage, AddLimitsKeepLengthBelow2000) {
  vtest::MessageCapture cap;
  std::vector<unsigned char> fill(1996, 0x11);
  struct Case {
    int prefill;
    const char *op;
    int expectLen;
    const char *warning; // null: accepted
  } cases[] = {
      {1996, "int", 1996, "[QN] QNMessage:AddInt() overflow ("},
      {1995, "int", 1999, nullptr},
      {1998, "short", 1998, "[QN] QNMessage:AddShort() overflow ("},
      {1997, "short", 1999, nullptr},
      {1999, "char", 1999, "[QN] QNMessage:AddChar() overflow ("},
      {1999, "bool", 1999, "[QN] QNMessage:AddBool() overflow ("},
      {1998, "char", 1999, nullptr},
      {1996, "float", 1996, "[QN] QNMessage:AddFloats() overflow ("},
      {1995, "float", 1999, nullptr},
      {1993, "string", 1993, "[QN] QNMessage:AddString() overflow ("},
      {1992, "string", 1997, nullptr},
      {1997, "object", 1997, "[QN] QNMessage:AddObject() overflow ("},
      {1996, "object", 1999, nullptr},
      {1997, "chars", 1997, nullptr}, // refused without a word
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(std::string(c.op) + " after " + std::to_string(c.prefill));
    cap.clear();
    QNMessage m;
    m.AddChars(fill.data(), c.prefill > 1990 ? 1990 : c.prefill);
    m.AddChars(fill.data(), c.prefill - m.GetLength());
    // AddChars refuses without a warning, so a failed prefill would otherwise go unnoticed and the
    // case would test the wrong length.
    ASSERT_EQ(m.GetLength(), c.prefill);
    std::string op = c.op;
    if (op == "int") m.AddInt(1);
    if (op == "short") m.AddShort(1);
    if (op == "char") m.AddChar(1);
    if (op == "bool") m.AddBool(true);
    if (op == "float") m.AddFloat(1);
    if (op == "string") m.AddString("abc");
    if (op == "object" || op == "chars") {
      unsigned char three[3] = {1, 2, 3};
      if (op == "object")
        m.AddObject(three, 3);
      else
        m.AddChars(three, 3);
    }
    EXPECT_EQ(m.GetLength(), c.expectLen);
    if (c.warning) {
      ASSERT_EQ(cap.count(), 1u);
      // Compares just the start of the warning, leaving the figures after the bracket open.
      EXPECT_EQ(cap.texts()[0].rfind(c.warning, 0), 0u) << cap.texts()[0];
    } else {
      EXPECT_EQ(cap.count(), 0u) << cap.all();
    }
  }
}

TEST(QNMessage, FloatsFillingTheMessageAreRefusedAndReported) {
  vtest::MessageCapture cap;
  std::vector<float> f(500, 2.0f);
  QNMessage m;
  // 500 floats take 2000 bytes, one too many, and none of them is added; 499 take 1996.
  m.AddFloats(f.data(), 500);
  EXPECT_EQ(m.GetLength(), 0);
  EXPECT_TRUE(cap.contains("QNMessage:AddFloats() overflow")) << cap.all();
  m.AddFloats(f.data(), 499);
  EXPECT_EQ(m.GetLength(), 1996);
}

TEST(QNMessage, NaNAndInfinityAreSentAsZero) {
  vtest::MessageCapture cap;
  float f[4] = {1.0f, std::numeric_limits<float>::quiet_NaN(),
                std::numeric_limits<float>::infinity(), -std::numeric_limits<float>::infinity()};
  QNMessage m;
  m.AddFloats(f, 4);
  // The zeros are written back into the caller's array, not just into the message. Each bad value
  // gives its own warning, counted from 0, so "float 2" is the positive infinity (bits 7f800000).
  EXPECT_EQ(f[1], 0.0f);
  EXPECT_EQ(f[2], 0.0f);
  EXPECT_EQ(f[3], 0.0f);
  EXPECT_EQ(cap.count(), 3u);
  EXPECT_TRUE(cap.contains("QNMessage:AddFloats(n=4); float 2 is NaN (inf/7f800000); setting to 0"))
      << cap.all();
  // Filled with nines so that a zero below must have come from the message.
  float back[4] = {9, 9, 9, 9};
  m.Rewind();
  m.GetFloats(back, 4);
  EXPECT_EQ(back[0], 1.0f);
  EXPECT_EQ(back[1], 0.0f);
  EXPECT_EQ(back[2], 0.0f);
  EXPECT_EQ(back[3], 0.0f);
}

// Swapping must work on a copy, or the caller would be left with reversed floats. -2.25f is hex
// C0100000, sent high byte first.
TEST(QNMessage, ByteSwappedFloatsLeaveTheCallersArrayAlone) {
  float f[2] = {1.5f, -2.25f};
  QNMessage m;
  m.SetByteSwap();
  m.AddFloats(f, 2);
  EXPECT_EQ(f[0], 1.5f);
  EXPECT_EQ(f[1], -2.25f);
  EXPECT_EQ(Bytes(m), (std::vector<unsigned char>{0x3F, 0xC0, 0, 0, 0xC0, 0x10, 0, 0}));
  float back[2];
  m.Rewind();
  m.GetFloats(back, 2);
  EXPECT_EQ(back[0], 1.5f);
  EXPECT_EQ(back[1], -2.25f);
}

// A read that needs more bytes than are left returns 0 or leaves the caller's buffer alone, and
// doesn't move the index. That is why the three bytes are still there for the shorter reads after
// four refused kinds of longer ones.
TEST(QNMessage, ReadsPastTheEndAreRefused) {
  vtest::MessageCapture cap;
  QNMessage m;
  const unsigned char three[3] = {1, 2, 3};
  m.AddChars(three, 3);
  m.Rewind();
  EXPECT_EQ(m.GetInt(), 0);
  EXPECT_EQ(m.GetReadIndex(), 0);
  float f[2] = {7, 7};
  m.GetFloats(f, 1);
  EXPECT_EQ(f[0], 7.0f);
  EXPECT_EQ(m.GetFloat(), 0.0f);
  unsigned char out[4] = {9, 9, 9, 9};
  m.GetObject(out, 4);
  EXPECT_EQ(out[0], 9);
  m.GetChars(out, 4);
  EXPECT_EQ(out[0], 9);
  EXPECT_EQ(m.GetReadIndex(), 0);
  // Takes bytes 1 and 2, low byte first. One byte is left, so the next short is refused while a
  // char still gets the 3.
  EXPECT_EQ(m.GetShort(), 0x0201);
  EXPECT_EQ(m.GetShort(), 0);
  EXPECT_EQ(m.GetChar(), 3);
  EXPECT_EQ(m.GetChar(), 0);
  EXPECT_FALSE(m.GetBool());
  EXPECT_EQ(m.GetReadIndex(), 3);
  for (const char *t : {"QNMessage:GetInt(); get overflow", "QNMessage:GetFloats(); get overflow",
                        "QNMessage:GetObject(); get overflow", "QNMessage:GetChars(); get overflow",
                        "QNMessage:GetShort(); get overflow", "QNMessage:GetChar(); get overflow",
                        "QNMessage:GetBool(); get overflow"})
    EXPECT_TRUE(cap.contains(std::string("[QN] ") + t + " (")) << t;
}

// Two bytes can't hold the four-byte stamp. Rewind(true) reads it through GetInt, which is
// refused, so the time comes out as 0 and not 77, and the index stays at 0.
TEST(QNMessage, RewindWithTimeOnAShortMessage) {
  vtest::MessageCapture cap;
  QNMessage m;
  m.AddShort(5);
  m.SetTime(77);
  m.Rewind(true);
  EXPECT_EQ(m.GetTime(), 0);
  EXPECT_EQ(m.GetReadIndex(), 0);
  EXPECT_TRUE(cap.contains("QNMessage:GetInt(); get overflow"));
}

// The index shows how far each read got: 0 without a full length field, 2 when the length was read
// but exceeds the data, 5 for length plus three characters. With 03 80 the top bit is ignored, so
// hex 8003 counts as 3.
TEST(QNMessage, StringReadsFromHostileLengths) {
  vtest::MessageCapture cap;
  struct Case {
    std::vector<unsigned char> bytes;
    int size;
    int ret;
    const char *text;
    int index;
  } cases[] = {
      {{5, 0, 'a', 'b'}, 16, 0, "", 2},              // length beyond the data
      {{3, 0x80, 'a', 'b', 'c'}, 16, 3, "abc", 5},   // only 15 bits of length count
      {{3, 0, 'a', 'b', 'c'}, 0, 3, "untouched", 5}, // size 0 copies nothing
      {{3, 0, 'a', 'b', 'c'}, 1, 3, "", 5},
      {{0xFF, 0x7F}, 16, 0, "", 2},
      {{7}, 16, 0, "", 0}, // no length field at all
      {{}, 16, 0, "", 0},
  };
  for (const Case &c : cases) {
    QNMessage m;
    // Skipped for the empty case, where data() may be null; a fresh message is just as empty.
    if (!c.bytes.empty()) m.MakeFrom(c.bytes.data(), int(c.bytes.size()));
    char buf[16] = "untouched";
    EXPECT_EQ(m.GetString(buf, c.size), c.ret);
    EXPECT_STREQ(buf, c.text);
    EXPECT_EQ(m.GetReadIndex(), c.index);
  }
  EXPECT_TRUE(cap.contains("QNMessage:GetString(); get overflow (len=4, slen=5, getIndex=2)"))
      << cap.all();
}

TEST(QNMessage, StringLimits) {
  vtest::MessageCapture cap;
  QNMessage m;
  // A null pointer still adds a string, a 29-character placeholder, so the reader finds a field
  // where it expects one.
  m.AddString(nullptr);
  EXPECT_TRUE(cap.contains("** Error: QNMessage:AddString((nil)) bad pointer"));
  m.Rewind();
  char buf[64];
  EXPECT_EQ(m.GetString(buf, sizeof buf), 29);
  EXPECT_STREQ(buf, "<QNMessage:AddString(badptr)>");

  // Too long for the 15-bit length, so a single 'z' goes in its place, with a length field of 1.
  std::string huge(40000, 'z');
  QNMessage big;
  big.AddString(huge.c_str());
  EXPECT_TRUE(cap.contains("QNMessage:AddString() can't add strings of len>32767"));
  EXPECT_EQ(Bytes(big), (std::vector<unsigned char>{1, 0, 'z'}));

  std::string fits(1993, 'y');
  QNMessage full;
  full.AddString(fits.c_str());
  EXPECT_EQ(full.GetLength(), 1995);
}

// A wide string isn't converted: a fixed 16-character text is sent instead. The third read finds
// nothing left and empties the string, so no old text remains in it.
TEST(QNMessage, QstringForms) {
  QNMessage m;
  m.AddString(qstring("eight"));
  qstring wide;
  wide = u"sixteen";
  m.AddString(wide);
  m.Rewind();
  qstring back;
  EXPECT_EQ(m.GetString(back), 5);
  EXPECT_STREQ(back.GetCString(), "eight");
  EXPECT_EQ(m.GetString(back), 16);
  EXPECT_STREQ(back.GetCString(), "<unicodestr-nyi>");
  EXPECT_EQ(m.GetString(back), 0);
  EXPECT_STREQ(back.GetCString(), "");
}

// MakeFrom's limit differs from that of the Add calls: exactly 2000 bytes are taken whole, but a
// longer block is cut to 1999 with a warning.
TEST(QNMessage, MakeFromKeeps1999OfTooManyBytes) {
  vtest::MessageCapture cap;
  std::vector<unsigned char> block(2500, 0x42);
  QNMessage m;
  m.MakeFrom(block.data(), 2500);
  EXPECT_EQ(m.GetLength(), 1999);
  EXPECT_TRUE(cap.contains("** Error: QNMessage:MakeFrom() length too big; len=2500, max=2000"));
  m.MakeFrom(block.data(), 2000);
  EXPECT_EQ(m.GetLength(), 2000);
}

TEST(QNMessage, ClearDropsFlagsAndCloneCopiesEverything) {
  QNMessage m;
  m.SetReliable();
  m.SetByteSwap();
  m.SetSender(71);
  m.AddInt(5);
  m.GetAddress()->Set(2, 0x7F000001, 4242);
  // Clone returns a new object that the caller must delete. It carries the flags, sender and
  // address along with the bytes.
  QNMessage *c = m.Clone();
  EXPECT_TRUE(c->IsReliable());
  EXPECT_TRUE(c->IsByteSwapped());
  EXPECT_EQ(c->GetSender(), 71);
  EXPECT_EQ(c->GetLength(), 4);
  EXPECT_EQ(c->GetAddress()->GetPort(), 4242);
  c->Rewind();
  EXPECT_EQ(c->GetInt(), 5);
  delete c;
  m.Clear();
  EXPECT_FALSE(m.IsReliable());
  EXPECT_FALSE(m.IsByteSwapped());
  EXPECT_EQ(m.GetLength(), 0);
}

TEST(QNMessage, DbgPrint) {
  vtest::MessageCapture cap;
  QNMessage m;
  m.AddShort(1);
  m.GetAddress()->Set(2, 0x7F000001, 1);
  // The sender is printed without its port.
  m.DbgPrint("x");
  EXPECT_EQ(cap.all(), "QNMessage (x)\n  getIndex 0, len 2\n  from 127.0.0.1\n");
}

} // namespace
