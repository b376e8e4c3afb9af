/*
 * Exercises QFile over its two sources, a stdio stream and a block of memory, reading and writing
 * characters, binary numbers, lines, words and length-prefixed strings. Tests either wrap bytes in
 * a MemFile or write into a temporary folder, where an inner scope often closes the writer before
 * the raw bytes are compared or the file is reopened. Captured messages and the counts of open
 * streams and live blocks check refusals and ownership.
 */
#include "vendax/core/memory.h"
#include "vendax/core/qfile.h"
#include "vendax/core/qstring.h"
#include "vendax/core/stream.h"
#include "support.h"

#include <cstring>
#include <gtest/gtest.h>
#include <string>
#include <thread>
#include <vector>

namespace {

std::string Text(const qstring &s) { return s.GetCString(); }

// A memory file over a copy of the bytes, owned by the file.
struct MemFile {
  explicit MemFile(const std::string &bytes) {
    void *block = qmalloc(bytes.size());
    memcpy(block, bytes.data(), bytes.size());
    file = new QFile("mem", block, long(bytes.size()));
    // Hands the block to the QFile, so that deleting the file releases it. Without this call the
    // block would stay the caller's.
    file->TakeBuffer();
  }
  ~MemFile() { delete file; }
  QFile *operator->() { return file; }
  QFile &operator*() { return *file; }
  QFile *file;
};

TEST(QFile, MemoryEndOfFile) {
  MemFile f("ABC");
  EXPECT_TRUE(f->IsOpen());
  EXPECT_TRUE(f->IsMemory());
  EXPECT_EQ(f->GetChar(), 'A');
  EXPECT_EQ(f->GetChar(), 'B');
  EXPECT_EQ(f->GetChar(), 'C');
  // Taking the last byte does not yet mean end of file; that takes a read that finds nothing. Its
  // 0xFF could also be a real byte, so IsEOF() has to tell the two apart.
  EXPECT_FALSE(f->IsEOF());
  EXPECT_EQ(f->GetChar(), 0xFF);
  EXPECT_TRUE(f->IsEOF());
  // The failed read moves the position to one past the three bytes, and later ones leave it there.
  EXPECT_EQ(f->Tell(), 4);
  EXPECT_EQ(f->GetChar(), 0xFF);
  EXPECT_EQ(f->Tell(), 4);
  // A pushed-back character waits even at the end.
  f->UnGetChar('x');
  EXPECT_FALSE(f->IsEOF());
  EXPECT_EQ(f->GetChar(), 'x');
  EXPECT_TRUE(f->IsEOF());
}

TEST(QFile, MemoryReads) {
  MemFile f("0123456789");
  ASSERT_TRUE(f->Seek(8));
  char buf[16] = {};
  EXPECT_EQ(f->Read(buf, 10), 2);
  EXPECT_STREQ(buf, "89");
  EXPECT_EQ(f->Read(buf, 10), 0);
  EXPECT_EQ(f->Read(buf, 0), 0);
  EXPECT_EQ(f->Read(buf, -3), 0);

  f->Seek(0);
  f->UnGetChar('U');
  memset(buf, 0, sizeof(buf));
  // The pushed-back character counts as one of the four asked for, so three bytes come from the
  // block and Tell() gives 3.
  EXPECT_EQ(f->Read(buf, 4), 4);
  EXPECT_STREQ(buf, "U012");
  EXPECT_EQ(f->Tell(), 3);

  // Fast reads come straight from the block and leave the pushed-back character.
  f->SetFlags(f->GetFlags() | QFile::FAST_MEMORY);
  f->UnGetChar('U');
  memset(buf, 0, sizeof(buf));
  EXPECT_EQ(f->Read(buf, 20), 7);
  EXPECT_STREQ(buf, "3456789");
  EXPECT_EQ(f->GetChar(), 'U');
}

TEST(QFile, SeekModes) {
  MemFile f("abcdef");
  // Mode 0 counts from the start, 1 backwards from the end and 2 from the current position,
  // clamped to 0..6. The rows share one file, so their order matters: {99, 1} leaves 0, then {1,
  // 2} gives 1, {99, 2} stops at 6 and {-2, 2} gives 4. The unknown mode 3 fails and stays at 4.
  struct Case {
    long offset;
    int mode;
    bool ok;
    long pos;
  } cases[] = {
      {2, 0, true, 2},  {99, 0, true, 6}, {-4, 0, true, 0}, {0, 1, true, 6},  {2, 1, true, 4},
      {99, 1, true, 0}, {1, 2, true, 1},  {99, 2, true, 6}, {-2, 2, true, 4}, {1, 3, false, 4},
  };
  for (auto &c : cases) {
    EXPECT_EQ(f->Seek(c.offset, c.mode), c.ok) << c.offset << "/" << c.mode;
    EXPECT_EQ(f->Tell(), c.pos) << c.offset << "/" << c.mode;
  }
  f->Seek(0, 1);
  EXPECT_EQ(f->GetChar(), 0xFF);
  EXPECT_TRUE(f->IsEOF());

  vtest::TempDir dir;
  vtest::WriteFileBytes(dir.file("s"), "abcdef");
  QFile s(dir.file("s").c_str());
  EXPECT_EQ(s.Size(), 6);
  // A stream takes a signed offset from the end, so -2 lands on 4, the 'e'; a memory file reaches
  // the same place with +2. Reading 'e' leaves 5, and -3 from there gives 2.
  EXPECT_TRUE(s.Seek(-2, 1));
  EXPECT_EQ(s.GetChar(), 'e');
  EXPECT_TRUE(s.Seek(-3, 2));
  EXPECT_EQ(s.Tell(), 2);
  EXPECT_FALSE(s.Seek(-99, 0)); // the stream refuses; so do we
  EXPECT_FALSE(s.Seek(0, 7));
}

// The same numbers through a stream and through a preloaded memory file.
TEST(QFile, BinaryRoundTrip) {
  vtest::TempDir dir;
  std::string name = dir.file("bin.dat");
  {
    QFile w(name.c_str(), QFile::WRITE);
    ASSERT_TRUE(w.IsOpen());
    EXPECT_TRUE(w.PutChar(0xAB));
    EXPECT_EQ(w.WriteShort(-2), 2);
    EXPECT_EQ(w.WriteInt(0x12345678), 4);
    EXPECT_EQ(w.WriteInt(-1), 4);
    // For the big-endian readers below: the first two bytes make 0x1234, the other four
    // 0x89ABCDEF.
    unsigned char be[6] = {0x12, 0x34, 0x89, 0xAB, 0xCD, 0xEF};
    EXPECT_EQ(w.Write(be, 6), 6);
  }
  // Numbers are stored low byte first: -2 as FE FF, 0x12345678 as 78 56 34 12. The sizes 1+2+4+4+6
  // add up to 17.
  EXPECT_EQ(vtest::ReadFileBytes(name), std::string("\xAB\xFE\xFF\x78\x56\x34\x12\xFF\xFF\xFF\xFF"
                                                    "\x12\x34\x89\xAB\xCD\xEF",
                                                    17));
  for (int mode : {int(QFile::READ), QFile::READ | QFile::MEMORY}) {
    QFile r(name.c_str(), mode);
    ASSERT_TRUE(r.IsOpen());
    EXPECT_EQ(r.IsMemory(), (mode & QFile::MEMORY) != 0);
    EXPECT_EQ(r.Size(), 17);
    EXPECT_EQ(r.GetChar(), 0xAB);
    int16_t s = 0;
    int32_t i = 0;
    EXPECT_EQ(r.ReadShort(&s), 2);
    EXPECT_EQ(s, -2);
    EXPECT_EQ(r.ReadInt(&i), 4);
    EXPECT_EQ(i, 0x12345678);
    EXPECT_EQ(r.ReadInt(&i), 4);
    EXPECT_EQ(i, -1);
    EXPECT_EQ(r.ReadShortBE(&s), 2);
    EXPECT_EQ(s, 0x1234);
    EXPECT_EQ(r.ReadIntBE(&i), 4);
    EXPECT_EQ(uint32_t(i), 0x89ABCDEFu);
    EXPECT_EQ(r.ReadShort(&s), 0);
    r.Seek(1);
    // GetShort() gives the bytes FE FF unsigned, where ReadShort() made -2 of them.
    EXPECT_EQ(r.GetShort(), 0xFFFE);
  }
}

TEST(QFile, TextLinesAndWords) {
  vtest::TempDir dir;
  std::string name = dir.file("text.txt");
  {
    QFile w(name.c_str(), QFile::WRITE_TEXT);
    EXPECT_EQ(w.WriteString("one\r\n"), 5);
    EXPECT_EQ(w.WriteText(qstring("two\n")), 4);
    // The false leaves out the length prefix, so the result is the 18 characters alone.
    EXPECT_EQ(w.Write(qstring("  \"a b\" c\tlongword"), false), 18);
    w.Flush();
  }
  for (int mode : {int(QFile::READ_TEXT), QFile::READ | QFile::MEMORY}) {
    QFile r(name.c_str(), mode);
    char line[64];
    // Both characters of the \r\n are dropped and not counted.
    EXPECT_EQ(r.ReadLine(line, sizeof(line)), 3);
    EXPECT_STREQ(line, "one");
    qstring s;
    r.ReadLine(s);
    EXPECT_EQ(Text(s), "two");
    // Leading blanks are skipped, and quotes keep the space inside the word but are not part of
    // it.
    EXPECT_EQ(Text(r.ReadWord()), "a b");
    r.ReadWord(s);
    EXPECT_EQ(Text(s), "c");
    char word[5];
    // Four characters and the terminator fit. The rest of "longword" is consumed too, which is why
    // the file is at its end afterwards.
    r.ReadWord(word, sizeof(word));
    EXPECT_STREQ(word, "long");
    EXPECT_TRUE(r.IsEOF());
    r.ReadWord(s);
    EXPECT_EQ(Text(s), "");
  }
  {
    QFile r(name.c_str(), QFile::READ);
    // A match leaves the position after the found line. The search only runs forward, so looking
    // for "one" next fails and ends at the end of the file.
    EXPECT_TRUE(r.FindLine("two"));
    EXPECT_EQ(Text(r.ReadWord()), "a b");
    EXPECT_FALSE(r.FindLine("one"));
    EXPECT_TRUE(r.IsEOF());
  }
  MemFile shortLines("abcdef\nx");
  char part[4];
  // Unlike ReadWord(), a line too long for the buffer is not cut off: the next call goes on with
  // "def".
  EXPECT_EQ(shortLines->ReadLine(part, sizeof(part)), 3);
  EXPECT_STREQ(part, "abc");
  EXPECT_EQ(shortLines->ReadLine(part, sizeof(part)), 3);
  EXPECT_STREQ(part, "def");
}

TEST(QFile, WideLines) {
  // Low byte first: h, i, CR, LF and U+043B. The length is given because the zero bytes would end
  // the literal early.
  std::string bytes("h\0i\0\r\0\n\0\x3b\x04", 10);
  MemFile f(bytes);
  f->SetFlags(f->GetFlags() | QFile::WIDE);
  EXPECT_TRUE(f->IsWide());
  qstring s;
  f->ReadLine(s);
  ASSERT_TRUE(s.IsUnicode());
  EXPECT_EQ(std::u16string(s.GetUCString()), u"hi");
  char16_t buf[8];
  // The last line has no line end, and the result counts characters, not bytes.
  EXPECT_EQ(f->ReadLineWide(buf, 8), 1);
  EXPECT_EQ(buf[0], char16_t(0x043b));
}

// Length-prefixed strings on disk: the bytes, and reading them back.
TEST(QFile, LengthPrefixedStrings) {
  vtest::TempDir dir;
  std::string name = dir.file("strings.bin");
  {
    QFile w(name.c_str(), QFile::WRITE);
    // A two-byte length comes first and is counted in the result, so "abc" takes 5. A
    // default-constructed string is stored like an empty one.
    EXPECT_EQ(w.Write(qstring("")), 2);
    EXPECT_EQ(w.Write(qstring("abc")), 5);
    EXPECT_EQ(w.Write(qstring()), 2);
  }
  EXPECT_EQ(vtest::ReadFileBytes(name), std::string("\0\0\3\0abc\0\0", 9));
  QFile r(name.c_str(), QFile::READ | QFile::MEMORY);
  qstring s("old");
  // Read() returns the text length without the prefix; a stored length of 0 still clears the old
  // text.
  EXPECT_EQ(r.Read(s), 0);
  EXPECT_EQ(Text(s), "");
  EXPECT_EQ(r.Read(s), 3);
  EXPECT_EQ(Text(s), "abc");
  EXPECT_EQ(r.Read(s), 0);
  EXPECT_EQ(Text(s), "");
}

// Hostile stored lengths: only the bytes really there are kept, never
// bytes left over from an earlier read.
TEST(QFile, StoredLengthPastTheEnd) {
  // The first two bytes are a signed length, low byte first: 05 00 claims five bytes where two
  // follow, FF 7F claims 32767, and FF FF is -1, so its "abc" is ignored.
  struct Case {
    std::string bytes;
    int result;
    std::string text;
  } cases[] = {
      {std::string("\x05\0ab", 4), 2, "ab"},
      {std::string("\xff\x7f", 2), 0, ""},
      {std::string("\x10\0", 2), 0, ""},
      {std::string("\xff\xff"
                   "abc",
                   5),
       0, ""},                         // negative
      {std::string("\x03", 1), 0, ""}, // half a length
      {std::string("", 0), 0, ""},
  };
  for (auto &c : cases) {
    // Fills the string with eight Zs first, so that leftovers would show in the result.
    MemFile warmup(std::string("\x08\0"
                               "ZZZZZZZZ",
                               10));
    qstring s;
    ASSERT_EQ(warmup->Read(s), 8);
    MemFile f(c.bytes);
    EXPECT_EQ(f->Read(s), c.result) << c.text;
    EXPECT_EQ(Text(s), c.text);
  }
  // A file that is not open leaves the string alone, while a failed read from an open one empties
  // it.
  QFile closed("no-such-file-anywhere", QFile::READ);
  qstring s("kept");
  EXPECT_EQ(closed.Read(s), 0);
  EXPECT_EQ(Text(s), "kept");
}

TEST(QFile, StringsBeyondTheFormatAreRefused) {
  vtest::TempDir dir;
  vtest::MessageCapture cap;
  std::string name = dir.file("s.bin");
  QFile w(name.c_str(), QFile::WRITE);
  // One more than the signed 16-bit length can hold. The 32767 below just fits and returns 32769
  // with its prefix.
  std::string big(32768, 'x');
  EXPECT_EQ(w.Write(qstring(big.c_str())), 0);
  EXPECT_EQ(w.Write(qstring(big.c_str()), false), 32768); // bare bytes have no limit
  EXPECT_EQ(w.Write(qstring(std::string(32767, 'y').c_str())), 32769);
  qstring u;
  u = u"wide";
  EXPECT_EQ(w.Write(u), 0);
  ASSERT_EQ(cap.count(), 2u);
  EXPECT_EQ(cap.texts()[0],
            "QFile:Write(s); string of 32768 bytes too long for '" + name + "' (max 32767)\n");
  EXPECT_EQ(cap.texts()[1], "QFile:Write(s); 16-bit string '" + name + "' can't be written\n");
}

TEST(QFile, OpeningMessages) {
  vtest::TempDir dir;
  vtest::WriteFileBytes(dir.file("a.txt"), "x\n");
  vtest::WriteFileBytes(dir.file("empty"), "");
  vtest::MessageCapture cap;
  int streams = qfopen_count();
  {
    QFile missing(dir.file("missing").c_str(), QFile::READ | QFile::MEMORY);
    EXPECT_FALSE(missing.IsOpen());
    QFile badMode(dir.file("a.txt").c_str(), 0);
    EXPECT_FALSE(badMode.IsOpen());
    // A missing file and a mode of 0 both fail silently.
    EXPECT_EQ(cap.count(), 0u);

    QFile text(dir.file("a.txt").c_str(), QFile::READ_TEXT | QFile::MEMORY);
    EXPECT_TRUE(text.IsOpen());
    EXPECT_FALSE(text.IsMemory());
    EXPECT_EQ(text.GetChar(), 'x');
    QFile write(dir.file("w.txt").c_str(), QFile::WRITE | QFile::MEMORY);
    EXPECT_TRUE(write.IsOpen());
    EXPECT_FALSE(write.IsMemory());
    // An empty file stays a stream even with MEMORY, and without a message; the three expected
    // ones belong to text, write and taken.
    QFile empty(dir.file("empty").c_str(), QFile::READ | QFile::MEMORY);
    EXPECT_TRUE(empty.IsOpen());
    EXPECT_FALSE(empty.IsMemory());
    FILE *fp = fopen(dir.file("a.txt").c_str(), "rb");
    QFile taken("taken", fp, QFile::READ | QFile::MEMORY);
    EXPECT_FALSE(taken.IsMemory());
    EXPECT_EQ(taken.GetChar(), 'x');
    EXPECT_STREQ(taken.GetName(), "taken");
    EXPECT_STREQ(taken.ClassName(), "QFile");
  }
  ASSERT_EQ(cap.count(), 3u) << cap.all();
  EXPECT_EQ(cap.texts()[0], "** Error: QFile ctor: READ_TEXT and MEMORY flags are incompatible "
                            "(buggy); turning off MEMORY\n");
  EXPECT_EQ(cap.texts()[1], "QFile:ctor MEMORY req'd for '" + dir.file("w.txt") +
                                "' but incompatible mode given\n");
  EXPECT_EQ(cap.texts()[2], "QFile: can't use memory mapping with 'fp' takeover\n");
  // The taken-over stream was not opened through qfopen.
  EXPECT_EQ(qfopen_count(), streams - 1);
}

TEST(QFile, MemoryFilesAreNotWritten) {
  vtest::MessageCapture cap;
  int blocks = qmemgetlivecount();
  {
    MemFile f("abc");
    EXPECT_EQ(f->Write("x", 1), 0);
    EXPECT_EQ(f->WriteInt(1), 0);
    EXPECT_EQ(f->Write(qstring("x")), 0);
    EXPECT_FALSE(f->PutChar('x'));
    // Comparing all the output shows that the three writes before PutChar() failed without a
    // message.
    EXPECT_EQ(cap.all(), "QFile:PutChar() not supported for memory files\n");
    f->Seek(0);
    EXPECT_EQ(f->GetChar(), 'a');
  }
  EXPECT_EQ(qmemgetlivecount(), blocks); // the taken block went with the file

  char caller[3] = {'x', 'y', 'z'};
  { QFile f("borrowed", caller, 3); }
  EXPECT_EQ(caller[0], 'x'); // not owned, not freed

  QFile closed("nothing", 0);
  EXPECT_FALSE(closed.IsOpen());
  // Not open gives 0, unlike the 0xFF at the end of an open file.
  EXPECT_EQ(closed.GetChar(), 0);
  EXPECT_TRUE(closed.IsEOF());
  EXPECT_EQ(closed.Size(), 0);
  EXPECT_EQ(closed.Tell(), 0);
  EXPECT_FALSE(closed.PutChar('x'));
  char line[8] = "junk";
  // The buffer is terminated even though nothing was read, so the junk does not survive.
  EXPECT_EQ(closed.ReadLine(line, sizeof(line)), 0);
  EXPECT_STREQ(line, "");
  EXPECT_FALSE(closed.FindLine(""));
}

TEST(QFile, SizeFieldsAndWritesAtAPosition) {
  vtest::TempDir dir;
  std::string name = dir.file("chunks.bin");
  {
    QFile w(name.c_str(), QFile::WRITE);
    w.WriteString("HDR");
    // Reserves four bytes at position 3, which EndSizeField() fills in later. The stored 0x0b is
    // 11: the field's own 4 bytes and the 7 of the payload.
    long field = w.BeginSizeField();
    EXPECT_EQ(field, 3);
    w.WriteString("payload");
    w.EndSizeField(field);
    EXPECT_EQ(w.Tell(), 14);
    // The 0 goes with a write that worked, as the 'h' in the file shows. The position returns to
    // 14, so the '!' still lands at the end.
    EXPECT_EQ(w.WriteAt(0, "h", 1), 0);
    EXPECT_EQ(w.Tell(), 14);
    w.PutChar('!');
  }
  EXPECT_EQ(vtest::ReadFileBytes(name), std::string("hDR\x0b\0\0\0payload!", 15));
}

TEST(QFile, AppendModes) {
  vtest::TempDir dir;
  std::string name = dir.file("log.txt");
  vtest::WriteFileBytes(name, "a\n");
  {
    QFile f(name.c_str(), QFile::APPEND_TEXT);
    f.WriteString("b\n");
  }
  {
    QFile f(name.c_str(), QFile::APPEND);
    f.WriteString("c");
  }
  EXPECT_EQ(vtest::ReadFileBytes(name), "a\nb\nc");
  QFile rw(name.c_str(), QFile::READ_WRITE);
  EXPECT_EQ(rw.GetChar(), 'a');
  // Moves by nothing, but a stdio stream needs a seek between reading and writing. The X then
  // replaces the line end after 'a'.
  rw.Seek(0, 2);
  rw.PutChar('X');
  // The file is still open when its bytes are compared, so they must be written out first.
  rw.Flush();
  EXPECT_EQ(vtest::ReadFileBytes(name), "aXb\nc");
}

// String reads on two threads at once, each from its own file.
TEST(QFile, StringReadsOnSeveralThreads) {
  // Each thread has its own letter and length, so bytes from a shared read buffer would show as a
  // wrong text. The prefix is built by hand: 300 becomes 2C 01.
  auto reader = [](char letter, int len, bool *ok) {
    std::string bytes;
    for (int i = 0; i < 200; i++) {
      bytes += char(len & 0xFF);
      bytes += char(len >> 8);
      bytes += std::string(size_t(len), letter);
    }
    std::string want(size_t(len), letter);
    for (int round = 0; round < 20; round++) {
      MemFile f(bytes);
      qstring s;
      for (int i = 0; i < 200; i++) {
        if (f->Read(s) != len || Text(s) != want) {
          *ok = false;
          return;
        }
      }
    }
  };
  // One flag for each thread, read only after both have been joined.
  bool ok1 = true, ok2 = true;
  std::thread a(reader, 'a', 300, &ok1), b(reader, 'b', 1000, &ok2);
  a.join();
  b.join();
  EXPECT_TRUE(ok1);
  EXPECT_TRUE(ok2);
}

} // namespace
