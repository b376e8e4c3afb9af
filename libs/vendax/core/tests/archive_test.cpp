/*
 * Checks QArchive from both sides: what AddFile writes is compared byte for byte or read back, and
 * archives assembled by hand let the tests choose offsets, names and damage freely. Both share one
 * layout: the mark, the records, a directory of name, offset and size, and last the offset of that
 * directory. The tests work in temporary folders and capture messages, so a refusal is judged by
 * its result, its text and the files left on disk. Where new contents are checked on disk, the
 * writing object sits in an inner block, because its end completes the file.
 */
#include "vendax/core/archive.h"
#include "vendax/core/memory.h"
#include "vendax/core/qfile.h"
#include "vendax/core/qstring.h"
#include "archive_support.h"
#include "support.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <sys/stat.h>
#include <vector>

namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<uint8_t>;

// Lowest byte first, as the archive stores its numbers; U16(16385) gives the bytes 01 40. Bits
// above the sixteenth are dropped.
std::string U16(unsigned v) { return {char(v & 255), char((v >> 8) & 255)}; }
std::string U32(uint32_t v) {
  return {char(v & 255), char((v >> 8) & 255), char((v >> 16) & 255), char((v >> 24) & 255)};
}
std::string Str(const Bytes &b) { return std::string(b.begin(), b.end()); }

// One directory entry. The offset counts from the start of the file, so the first record is at 4,
// and the size is that of the unpacked data.
struct Entry {
  std::string name;
  uint32_t offset, size;
};

// "AR01", the records, the directory of the entries and its offset.
std::string MakeArchive(const std::string &records, const std::vector<Entry> &entries) {
  std::string dir;
  // The name ends with a zero byte and eight bytes of numbers follow, so an entry takes its name's
  // length plus 9.
  for (auto &e : entries) dir += e.name + '\0' + U32(e.offset) + U32(e.size);
  // The directory begins right after the records, and the last four bytes say where: with 9 bytes
  // of records that is 13.
  return "AR01" + records + dir + U32(uint32_t(4 + records.size()));
}

// A 'D' record of stored chunks.
std::string StoredRecord(const std::string &data) {
  // The chunk size counts the 0x80 mark as well as the data, and a size of zero ends the record.
  // "one" gives 1 + 2 + 1 + 3 + 2 = 9 bytes.
  return "D" + U16(unsigned(data.size() + 1)) + "\x80" + data + U16(0);
}

// Rewinds first, so the list is complete wherever the walk stood, and leaves the walk at the end
// of the directory.
std::vector<Entry> List(QArchive &ar) {
  std::vector<Entry> all;
  qstring name;
  int offset, size;
  ar.Rewind();
  while (ar.GetNextEntry(name, &offset, &size))
    all.push_back({name.GetCString(), uint32_t(offset), uint32_t(size)});
  return all;
}

// The entry through ReadFile; empty with ok=false when it fails.
std::string Read(QArchive &ar, const char *name, bool *ok = nullptr) {
  void *buf = nullptr;
  int size = 0;
  bool r = ar.ReadFile(name, &buf, &size);
  if (ok) *ok = r;
  if (!r) return {};
  std::string s(static_cast<char *>(buf), size_t(size));
  // A successful ReadFile hands its buffer to the caller, who frees it with qfree; the string
  // already has its own copy.
  qfree(buf);
  return s;
}

// Pins the exact bytes on disk. A round trip alone would miss a change that writer and reader make
// together, which would cut off archives already written.
TEST(QArchive, GoldenBytesOfSmallArchives) {
  vtest::TempDir tmp;
  std::string ar = tmp.file("a.ar");
  { QArchive a(ar.c_str(), QArchive::CREATE); }
  // The length 8 is given because the literal holds zero bytes. With no records the directory
  // offset is 4, just after the mark, and the directory is empty.
  EXPECT_EQ(vtest::ReadFileBytes(ar), std::string("AR01\x04\0\0\0", 8));

  vtest::WriteFileBytes(tmp.file("empty"), "");
  {
    // CREATE on an existing archive starts afresh: the expected bytes hold nothing but the new
    // entry.
    QArchive a(ar.c_str(), QArchive::CREATE);
    EXPECT_TRUE(a.AddFile(tmp.file("empty").c_str(), "e"));
  }
  // An empty file still gets a record, 'D' and the closing zero size. These three bytes at offset
  // 4 put the directory at 7.
  EXPECT_EQ(vtest::ReadFileBytes(ar),
            "AR01" + std::string("D\0\0", 3) + "e" + '\0' + U32(4) + U32(0) + U32(7));

  // 16385 bytes: one full chunk and one of a single (stored) byte.
  std::string data(16384, 'A');
  data += 'B';
  vtest::WriteFileBytes(tmp.file("big"), data);
  {
    QArchive a(ar.c_str(), QArchive::CREATE);
    EXPECT_TRUE(a.AddFile(tmp.file("big").c_str(), "big"));
  }
  // The compressed form of 16384 equal bytes is pinned too, so a compressor that packs differently
  // fails here even if its output unpacks correctly.
  std::string chunk1 = Str(vtest::HexBytes("40f400000fef41000fef41000fef41000fef41410010"));
  // The second chunk has size 2, the stored mark and one byte. Mark and "B" are separate literals
  // because in one literal the B would be read as another digit of the hex escape.
  std::string record = "D" + U16(unsigned(chunk1.size())) + chunk1 + U16(2) +
                       "\x80"
                       "B" +
                       U16(0);
  EXPECT_EQ(vtest::ReadFileBytes(ar), "AR01" + record + "big" + '\0' + U32(4) + U32(16385) +
                                          U32(uint32_t(4 + record.size())));
}

// Half of the files go in through CREATE and half through UPDATE, then a fresh READ object checks
// them all, so nothing can be answered from the writer's memory.
TEST(QArchive, RoundTripInCreateAndUpdateMode) {
  vtest::TempDir tmp;
  struct File {
    std::string name;
    std::string data;
  };
  std::vector<File> files;
  // Sizes around the edges: nothing, less than a word, exactly one full chunk of 16384, one byte
  // more, and several chunks. Each comes as text, noise and zeros, which pack very differently.
  for (size_t n : {0, 1, 3, 16384, 16385, 100000}) {
    std::string s = std::to_string(n);
    files.push_back({"text" + s, Str(vtest::TextBytes(n, uint32_t(n)))});
    files.push_back({"random" + s, Str(vtest::RandomBytes(n, uint32_t(n)))});
    files.push_back({"zeros" + s, std::string(n, '\0')});
  }
  for (auto &f : files) vtest::WriteFileBytes(tmp.file(f.name), f.data);

  std::string ar = tmp.file("x.ar");
  size_t half = files.size() / 2;
  {
    QArchive a(ar.c_str(), QArchive::CREATE);
    for (size_t i = 0; i < half; i++)
      ASSERT_TRUE(a.AddFile(tmp.file(files[i].name).c_str(), files[i].name.c_str()));
  }
  {
    QArchive a(ar.c_str(), QArchive::UPDATE);
    // The entries from the first session must be loaded before any are added, or the new directory
    // would lose them.
    EXPECT_EQ(List(a).size(), half);
    for (size_t i = half; i < files.size(); i++)
      ASSERT_TRUE(a.AddFile(tmp.file(files[i].name).c_str(), files[i].name.c_str()));
    // Readable while still open for update.
    EXPECT_EQ(Read(a, files[3].name.c_str()), files[3].data);
  }

  QArchive a(ar.c_str(), QArchive::READ);
  auto entries = List(a);
  ASSERT_EQ(entries.size(), files.size());
  fs::create_directories(tmp.file("out"));
  for (size_t i = 0; i < files.size(); i++) {
    const File &f = files[i];
    SCOPED_TRACE(f.name);
    EXPECT_EQ(entries[i].name, f.name) << "in the order added";
    EXPECT_EQ(entries[i].size, f.data.size());
    bool ok;
    std::string got = Read(a, f.name.c_str(), &ok);
    // An empty entry is refused by ReadFile; extracting it gives an empty file.
    EXPECT_EQ(ok, !f.data.empty());
    if (ok) {
      EXPECT_TRUE(got == f.data);
    }
    std::unique_ptr<QFile> file(a.OpenFile(f.name.c_str()));
    // OpenFile follows ReadFile here and gives no file for an empty entry. The returned file
    // belongs to the caller.
    EXPECT_EQ(file != nullptr, !f.data.empty());
    if (file) {
      EXPECT_TRUE(file->IsMemory());
      EXPECT_STREQ(file->GetName(), f.name.c_str());
      // One byte more than the entry holds is asked for, so Read must stop at the end and return
      // the true size.
      std::string bytes(f.data.size() + 1, '\0');
      EXPECT_EQ(file->Read(bytes.data(), int(bytes.size())), int(f.data.size()));
      bytes.resize(f.data.size());
      EXPECT_TRUE(bytes == f.data);
    }
    std::string out = tmp.file("out/" + f.name);
    ASSERT_TRUE(a.ExtractFile(f.name.c_str(), out.c_str()));
    EXPECT_TRUE(vtest::ReadFileBytes(out) == f.data);
    // MeasureData takes no name: it measures the entry that FindFile has just found, so the two
    // calls must stay in this order.
    ASSERT_TRUE(a.FindFile(f.name.c_str(), true));
    EXPECT_EQ(a.MeasureData(), int(f.data.size()));
  }
}

// Each refused source must leave no trace in the archive, even when the failure comes in the
// middle of a record. The entry already there stays readable during the session, and after closing
// the file equals its earlier bytes.
TEST(QArchive, UnreadableSourceLeavesArchiveUntouched) {
  vtest::MessageCapture cap;
  vtest::TempDir tmp;
  std::string ar = tmp.file("x.ar");
  vtest::WriteFileBytes(tmp.file("keep"), "keep me, keep me, keep me");
  fs::create_directories(tmp.file("folder"));
  {
    QArchive a(ar.c_str(), QArchive::CREATE);
    ASSERT_TRUE(a.AddFile(tmp.file("keep").c_str(), "keep"));
  }
  std::string before = vtest::ReadFileBytes(ar);
  {
    QArchive a(ar.c_str(), QArchive::UPDATE);
    // The "not found" line goes to standard output and the other complaints go through the message
    // hook, so both are captured.
    testing::internal::CaptureStdout();
    EXPECT_FALSE(a.AddFile(tmp.file("missing").c_str(), "missing"));
    EXPECT_FALSE(a.AddFile(tmp.file("folder").c_str(), "folder"));
    EXPECT_FALSE(a.AddFile(ar.c_str(), "itself"));
    // Says 4096 bytes and gives a few: fails once the record is half written.
    const char *shortRead = "/sys/devices/system/cpu/online";
    // This path exists only on some systems; elsewhere the half-written case is left out.
    if (fs::exists(shortRead)) {
      EXPECT_FALSE(a.AddFile(shortRead, "short"));
      EXPECT_TRUE(cap.contains("QArchive: can't read '/sys/devices/system/cpu/online'"));
    }
    std::string out = testing::internal::GetCapturedStdout();
    EXPECT_NE(out.find("** ERROR: '" + tmp.file("missing") + "' not found!\n"), std::string::npos);
    EXPECT_TRUE(cap.contains("to itself"));
    EXPECT_EQ(Read(a, "keep"), "keep me, keep me, keep me");
  }
  // Compared after the block has ended, so whatever closing the archive does is included.
  EXPECT_EQ(vtest::ReadFileBytes(ar), before);
}

TEST(QArchive, LookupsAndWalk) {
  vtest::TempDir tmp;
  std::string ar = tmp.file("x.ar");
  // Each stored record takes 9 bytes, so the first is at 4 and the second at 4 + 9 = 13. The last
  // entry repeats the first name but points at the other data, which shows which of the two a
  // lookup picks.
  vtest::WriteFileBytes(ar, MakeArchive(StoredRecord("one") + StoredRecord("two"),
                                        {{"Name", 4, 3}, {"name", 13, 3}, {"Name", 13, 3}}));
  vtest::MessageCapture cap;
  QArchive a(ar.c_str());
  EXPECT_STREQ(a.ClassName(), "QArchive");
  EXPECT_STREQ(a.GetName(), ar.c_str());
  EXPECT_EQ(Read(a, "Name"), "one") << "the first of two equal names";
  EXPECT_EQ(Read(a, "name"), "two") << "case-sensitive";
  // Must come before the failed lookup below: that one traces, and its expected list counts from
  // an empty capture.
  EXPECT_EQ(cap.count(), 0u) << "ReadFile does not trace";

  // A failed FindFile traces one line for each entry it compared, in directory order, so three
  // entries give three lines.
  EXPECT_FALSE(a.FindFile("NAME"));
  EXPECT_EQ(cap.texts(), (std::vector<std::string>{"QAr:FF: check 'NAME' to match 'Name'\n",
                                                   "QAr:FF: check 'NAME' to match 'name'\n",
                                                   "QAr:FF: check 'NAME' to match 'Name'\n"}));
  // ExtractFile and ReadFile keep the walk where it was.
  qstring name;
  a.Rewind();
  ASSERT_TRUE(a.GetNextEntry(name, nullptr, nullptr));
  EXPECT_TRUE(a.ExtractFile("name", tmp.file("o").c_str()));
  EXPECT_EQ(Read(a, "Name"), "one");
  int offset = 0, size = 0;
  ASSERT_TRUE(a.GetNextEntry(name, &offset, &size));
  EXPECT_STREQ(name.GetCString(), "name");
  EXPECT_EQ(offset, 13);
  EXPECT_EQ(size, 3);
}

// A record of another kind is a letter, a 32-bit length and that many bytes. The entry points at
// the 'X' record at 4, and the reader must step over its 1 + 4 + 5 bytes to reach the 'D' record
// at 14.
TEST(QArchive, SkipsRecordsOfOtherKinds) {
  vtest::TempDir tmp;
  std::string ar = tmp.file("x.ar");
  std::string other = "X" + U32(5) + "hello";
  vtest::WriteFileBytes(ar, MakeArchive(other + StoredRecord("data"), {{"f", 4, 4}}));
  QArchive a(ar.c_str());
  EXPECT_EQ(Read(a, "f"), "data");
}

// Without a destination the entry's own name becomes the path, relative to the current folder. The
// test stands in work, one level below root, so a name that climbs out would land in root, where
// the checks look for it.
TEST(QArchive, ExtractWithoutDestinationStaysInTheFolder) {
  vtest::TempDir root(true);
  fs::create_directories(root.file("work/sub"));
  std::string ar = root.file("x.ar");
  std::string rec = StoredRecord("evil");
  // All the entries share one good record, so a refusal can only come from the name. "sub/../../y"
  // goes down one level and up two, and ends outside although it starts with a harmless folder.
  vtest::WriteFileBytes(ar, MakeArchive(rec, {{"../x", 4, 4},
                                              {"sub/../../y", 4, 4},
                                              {"..\\z", 4, 4},
                                              {root.file("abs"), 4, 4},
                                              {"sub\\ok", 4, 4},
                                              {"..fine", 4, 4}}));
  fs::current_path(root.file("work"));
  vtest::MessageCapture cap;
  QArchive a(ar.c_str());
  for (const char *bad : {"../x", "sub/../../y", "..\\z"}) {
    SCOPED_TRACE(bad);
    EXPECT_FALSE(a.ExtractFile(bad));
  }
  EXPECT_FALSE(a.ExtractFile(root.file("abs").c_str()));
  EXPECT_TRUE(cap.contains("won't extract '../x' outside the folder"));
  EXPECT_TRUE(cap.contains("ExtractFile(dst=../x)\n"));
  // A false result alone is not enough: nothing may have been created at the outside paths either.
  EXPECT_FALSE(fs::exists(root.file("x")));
  EXPECT_FALSE(fs::exists(root.file("y")));
  EXPECT_FALSE(fs::exists(root.file("z")));
  EXPECT_FALSE(fs::exists(root.file("abs")));
  // A backslash is a separator; a name that only starts with dots is fine.
  EXPECT_TRUE(a.ExtractFile("sub\\ok"));
  EXPECT_EQ(vtest::ReadFileBytes(root.file("work/sub/ok")), "evil");
  EXPECT_TRUE(a.ExtractFile("..fine"));
  EXPECT_TRUE(fs::exists(root.file("work/..fine")));
  fs::current_path(root.path());
}

// Damaged archives must end in a message and a failure, whichever way the entry is read. Some
// faults show on opening and leave the archive without entries; others lie in the records and show
// only when the entry is unpacked.
TEST(QArchive, HostileArchives) {
  // Nine bytes long, so with this record alone the directory starts at 13. An entry offset of 13
  // is therefore the first one that no longer points at record data.
  std::string good = StoredRecord("abc");
  // The length 6 is given because the literal holds zero bytes. The chunk copies from further back
  // than anything decoded so far, which must be noticed before the copy.
  std::string copyBeyond = "D" + U16(6) +
                           std::string("\x40\x40\x00"
                                       "a"
                                       "\x00\x20",
                                       6) +
                           U16(0);
  // With opens false the message comes from the constructor and the entry list stays empty. With
  // opens true the directory is sound and the message comes from reading entry "f".
  struct Case {
    const char *what;
    std::string bytes;
    int mode;
    const char *message; // part of the error
    bool opens;
    const char *extractMessage = nullptr; // when ExtractFile says it otherwise
  } cases[] = {
      {"truncated chunk",
       MakeArchive("D" + U16(50) +
                       "\x80"
                       "abc",
                   {{"f", 4, 49}}),
       0, "truncated data", true},
      {"copy beyond decoded bytes", MakeArchive(copyBeyond, {{"f", 4, 3}}), 0, "corrupt chunk",
       true},
      {"oversized chunk",
       MakeArchive("D" + U16(20001) + std::string(20001, 'x') + U16(0), {{"f", 4, 1}}), 0,
       "attempt to read decompress chunk of size 20001 (max 20000)", true},
      {"chunk decodes past 20000",
       MakeArchive("D" + U16(3 + 16 * 4) + std::string("\x40\xff\xff", 3) +
                       [] {
                         // Each of the sixteen groups unpacks to 4095 bytes, 65520 in all. Four
                         // make 16380, which still fits; the fifth would reach 20475 and pass the
                         // limit of 20000, the size named in the message.
                         std::string s;
                         for (int i = 0; i < 16; i++) s += std::string("\x00\x0f\xef\x41", 4);
                         return s;
                       }() +
                       U16(0),
                   {{"f", 4, 65520}}),
       0, "decompressed chunk overflow of size 20475 (max 20000)", true},
      {"entry larger than its data", MakeArchive(good, {{"f", 4, 10}}), 0, "holds 3 bytes, not 10",
       true},
      {"entry smaller than its data", MakeArchive(good, {{"f", 4, 2}}), 0,
       "decompressed chunk overflow of size 3 (max 20000)", true, "holds 3 bytes, not 2"},
      {"record offset in the directory", MakeArchive(good, {{"f", 13, 3}}), 0, "bad directory in",
       false},
      {"other record runs past the data", MakeArchive("X" + U32(1000) + good, {{"f", 4, 3}}), 0,
       "truncated data", true},
      {"no data record", MakeArchive("X" + U32(0), {{"f", 4, 3}}), 0, "no file data", true},
      {"directory offset past the end", "AR01" + good + U32(100), 0, "bad directory offset", false},
      {"directory offset below the mark", "AR01" + good + U32(2), 0, "bad directory offset", false},
      {"name without terminator", "AR01" + good + "abc" + U32(4 + uint32_t(good.size())), 0,
       "bad directory in", false},
      {"entry cut short", "AR01" + good + "f" + '\0' + "\x04\0" + U32(4 + uint32_t(good.size())), 0,
       "bad directory in", false},
      {"negative size", MakeArchive(good, {{"f", 4, 0xFFFFFFFF}}), 0, "bad directory in", false},
      {"non-archive for update", "just some text, not an archive", 2, "is not an archive", false},
      {"short file for update", "AR0", 2, "is not an archive", false},
      {"bad offset for update", "AR01" + good + U32(99999), 2, "bad directory offset", false},
  };
  for (auto &c : cases) {
    SCOPED_TRACE(c.what);
    vtest::TempDir tmp;
    std::string ar = tmp.file("x.ar");
    vtest::WriteFileBytes(ar, c.bytes);
    vtest::MessageCapture cap;
    QArchive a(ar.c_str(), c.mode);
    if (!c.opens) {
      EXPECT_TRUE(List(a).empty());
      EXPECT_TRUE(cap.contains(c.message)) << cap.all();
      vtest::WriteFileBytes(tmp.file("src"), "abc");
      // Adding to a file that was refused for update must fail too, or the new directory would be
      // written over something that was never understood.
      if (c.mode == 2) {
        EXPECT_FALSE(a.AddFile(tmp.file("src").c_str(), "src"));
      }
      EXPECT_EQ(vtest::ReadFileBytes(ar), c.bytes) << "left as it was";
      continue;
    }
    bool ok = true;
    Read(a, "f", &ok);
    EXPECT_FALSE(ok);
    EXPECT_TRUE(cap.contains(c.message)) << cap.all();
    // Cleared so that the next check can only be met by ExtractFile's own message, not by the one
    // ReadFile left.
    cap.clear();
    EXPECT_FALSE(a.ExtractFile("f", tmp.file("out").c_str()));
    // The two can differ: for an entry of size 2 with 3 bytes of data, ReadFile reports an
    // overflow of size 3 while ExtractFile reports that the entry holds 3 bytes, not 2.
    EXPECT_TRUE(cap.contains(c.extractMessage ? c.extractMessage : c.message)) << cap.all();
    ASSERT_TRUE(a.FindFile("f", true));
    int measured = a.MeasureData();
    // MeasureData may fail or may count what is really there, such as 3 for an entry that claims
    // 10. It must not confirm the wrong size.
    EXPECT_TRUE(measured < 0 || measured != int(List(a)[0].size));
  }
}

// Opened for reading, a foreign file gives no message, unlike the same kind of file opened for
// update in the table above. Every later call then fails by its result.
TEST(QArchive, NonArchiveForReadingIsQuietlyUnusable) {
  vtest::TempDir tmp;
  vtest::WriteFileBytes(tmp.file("x"), "not an archive at all");
  vtest::MessageCapture cap;
  QArchive a(tmp.file("x").c_str());
  EXPECT_EQ(cap.count(), 0u);
  EXPECT_FALSE(a.FindFile("x"));
  EXPECT_FALSE(a.ExtractFile("x", tmp.file("y").c_str()));
  // No entry has been found, so there is nothing to measure, and -1 keeps that apart from a true
  // size of 0.
  EXPECT_EQ(a.MeasureData(), -1);
  bool ok = true;
  Read(a, "x", &ok);
  EXPECT_FALSE(ok);
  EXPECT_FALSE(fs::exists(tmp.file("y")));
}

// UPDATE needs an existing archive: a missing one is reported and not created, so a mistyped path
// leaves no new file behind.
TEST(QArchive, MissingArchiveWarns) {
  vtest::TempDir tmp;
  vtest::MessageCapture cap;
  QArchive a(tmp.file("none.ar").c_str(), QArchive::UPDATE);
  EXPECT_TRUE(cap.contains("QArchive: can't open '" + tmp.file("none.ar") + "'"));
  EXPECT_FALSE(fs::exists(tmp.file("none.ar")));
}

TEST(QArchive, ReadModeRefusesToAdd) {
  vtest::TempDir tmp;
  std::string ar = tmp.file("x.ar");
  { QArchive a(ar.c_str(), QArchive::CREATE); }
  vtest::WriteFileBytes(tmp.file("src"), "abc");
  vtest::MessageCapture cap;
  QArchive a(ar.c_str());
  EXPECT_FALSE(a.AddFile(tmp.file("src").c_str()));
  // Still the empty archive: four bytes of mark and four of directory offset.
  EXPECT_EQ(vtest::ReadFileBytes(ar).size(), 8u);
}

// Records the arguments of each call. stopAfter is the number of the call that answers false; a
// negative value never stops.
struct Progress {
  std::vector<std::pair<int, int>> calls;
  int stopAfter = -1;
};
bool OnProgress(void *user, int position, int dataEnd) {
  auto *p = static_cast<Progress *>(user);
  p->calls.push_back({position, dataEnd});
  // The call is counted before it is judged: with stopAfter 2 the first gives 1 < 2 and goes on,
  // the second gives 2 < 2 and stops.
  return p->stopAfter < 0 || int(p->calls.size()) < p->stopAfter;
}

// 40000 bytes make chunks of 16384, 16384 and 7232, hence three calls. Noise does not compress, so
// the chunks are stored and their positions can be worked out.
TEST(QArchive, ProgressIsCalledPerChunkAndCanStop) {
  vtest::TempDir tmp;
  std::string ar = tmp.file("x.ar");
  vtest::WriteFileBytes(tmp.file("src"), Str(vtest::RandomBytes(40000, 3)));
  {
    QArchive a(ar.c_str(), QArchive::CREATE);
    a.AddFile(tmp.file("src").c_str(), "src");
  }
  QArchive a(ar.c_str());
  Progress p;
  // Setting a callback returns the one before it, so a caller can put that back; here there was
  // none.
  EXPECT_EQ(a.SetProgressCallback(OnProgress, &p), nullptr);
  EXPECT_EQ(Read(a, "src").size(), 40000u);
  ASSERT_EQ(p.calls.size(), 3u);
  // The data ends where the directory starts: the file's size less the 4-byte offset and the
  // single entry of 3 + 1 + 8 = 12 bytes.
  long dataEnd = long(vtest::ReadFileBytes(ar).size()) - 4 - (3 + 1 + 8);
  // Before each chunk: just after its size.
  EXPECT_EQ(p.calls[0], std::make_pair(4 + 1 + 2, int(dataEnd)));
  // A full stored chunk is its mark and 16384 bytes. The second call therefore comes at 7 + 16385
  // + 2 = 16394, after the next size.
  EXPECT_EQ(p.calls[1].first, 4 + 1 + 2 + 16385 + 2);

  p.calls.clear();
  p.stopAfter = 2;
  bool ok = true;
  Read(a, "src", &ok);
  EXPECT_FALSE(ok);
  // Once the callback has refused, it is not called again and the read fails as a whole.
  EXPECT_EQ(p.calls.size(), 2u);
  EXPECT_EQ(a.SetProgressCallback(nullptr, nullptr), &OnProgress);
}

// CompressFile writes to a stream that the caller opens and closes. The output is bare chunks,
// each after its size, with neither the archive's mark nor the record's 'D'.
TEST(QArchive, CompressFileVerboseOutput) {
  vtest::TempDir tmp;
  vtest::WriteFileBytes(tmp.file("src"), std::string(20000, 'z'));
  QArchive a(tmp.file("x.ar").c_str(), QArchive::CREATE);
  FILE *f = fopen(tmp.file("stream").c_str(), "wb");
  ASSERT_NE(f, nullptr);
  testing::internal::CaptureStdout();
  EXPECT_TRUE(a.CompressFile(f, tmp.file("src").c_str(), true));
  EXPECT_FALSE(a.CompressFile(f, tmp.file("none").c_str(), true));
  std::string out = testing::internal::GetCapturedStdout();
  // Closed before the stream is read back, so that buffered bytes have reached the file.
  fclose(f);
  // Two chunks of 22 and 22 bytes plus three sizes: 50 bytes for 20000.
  EXPECT_EQ(out, "Compress '" + tmp.file("src") + "'.. 0%\n** ERROR: '" + tmp.file("none") +
                     "' not found!\n");
  std::string chunk = Str(vtest::HexBytes("40f400000fef7a000fef7a000fef7a000fef7a7a0010"));
  std::string stream = vtest::ReadFileBytes(tmp.file("stream"));
  EXPECT_EQ(stream.substr(0, 2 + chunk.size()), U16(unsigned(chunk.size())) + chunk);
}

} // namespace
