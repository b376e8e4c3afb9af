#include "vendax/app/qwavefile.h"

#include "vendax/core/tests/support.h"
#include "sound_support.h"

#include <gtest/gtest.h>

namespace {

using stest::Chunk;
using stest::FmtBody;
using stest::LE16;
using stest::LE32;
using stest::Riff;

struct WaveCase {
  const char *name;
  std::string bytes;
  int result;
  int tag = 0, channels = 0, rate = 0, bits = 0, extra = 0;
  std::string data = ""; // what Read delivers
};

std::vector<WaveCase> Cases() {
  std::string pcm16 = std::string("\x01\x00\xff\x7f\x00\x80\x10\x20", 8);
  std::string pcm8 = "\x80\x00\xff\x40\x41";
  std::string ext = FmtBody(3, 1, 48000, 32) + LE16(4) + "ABCD";
  return {
      {"mono 16", stest::Wav(1, 16, 44100, pcm16), QWaveFile::OK, 1, 1, 44100, 16, 0, pcm16},
      {"stereo 16", stest::Wav(2, 16, 22050, pcm16), QWaveFile::OK, 1, 2, 22050, 16, 0, pcm16},
      // An odd data chunk is padded; the pad byte is not data.
      {"mono 8 odd", stest::Wav(1, 8, 8000, pcm8), QWaveFile::OK, 1, 1, 8000, 8, 0, pcm8},
      {"stereo 8", stest::Wav(2, 8, 11025, pcm8.substr(0, 4)), QWaveFile::OK, 1, 2, 11025, 8, 0,
       pcm8.substr(0, 4)},
      // Non-PCM tags carry a count of extra bytes.
      {"extra format bytes", Riff(Chunk("fmt ", ext) + Chunk("data", "wxyz")), QWaveFile::OK, 3, 1,
       48000, 32, 4, "wxyz"},
      // A PCM format chunk of 18 bytes: the last two are not read.
      {"pcm fmt of 18", Riff(Chunk("fmt ", FmtBody(1, 1, 8000, 8) + LE16(0)) + Chunk("data", "ab")),
       QWaveFile::OK, 1, 1, 8000, 8, 0, "ab"},
      // Chunks in any order, unknown ones skipped.
      {"data first, list chunk",
       Riff(Chunk("LIST", "INFOxyz") + Chunk("data", "abcd") +
            Chunk("fmt ", FmtBody(1, 1, 8000, 8))),
       QWaveFile::OK, 1, 1, 8000, 8, 0, "abcd"},
      // A data chunk claiming more than the file has: what is there.
      {"truncated data",
       "RIFF" + LE32(2000) + "WAVE" + Chunk("fmt ", FmtBody(1, 1, 8000, 16)) + "data" + LE32(1000) +
           "abcdef",
       QWaveFile::OK, 1, 1, 8000, 16, 0, "abcdef"},
      {"empty file", "", QWaveFile::ERR_NOT_WAVE},
      {"not riff", "RIFX" + LE32(4) + "WAVE", QWaveFile::ERR_NOT_WAVE},
      {"not wave", "RIFF" + LE32(4) + "AVI ", QWaveFile::ERR_NOT_WAVE},
      {"header cut", "RIFF" + LE32(100) + "WA", QWaveFile::ERR_NOT_WAVE},
      {"no fmt", Riff(Chunk("data", "abcd")), QWaveFile::ERR_NO_FORMAT},
      {"no data", Riff(Chunk("fmt ", FmtBody(1, 1, 8000, 8))), QWaveFile::ERR_NO_DATA},
      {"fmt too short",
       Riff(Chunk("fmt ", FmtBody(1, 1, 8000, 8).substr(0, 14)) + Chunk("data", "ab")),
       QWaveFile::ERR_BAD_FORMAT},
      {"fmt cut by file end", "RIFF" + LE32(100) + "WAVE" + "fmt " + LE32(16) + "\x01\x00\x01",
       QWaveFile::ERR_BAD_FORMAT},
      {"extra count missing", Riff(Chunk("fmt ", FmtBody(3, 1, 8000, 32)) + Chunk("data", "ab")),
       QWaveFile::ERR_BAD_FORMAT},
      {"extra count past chunk",
       Riff(Chunk("fmt ", FmtBody(3, 1, 8000, 32) + LE16(65535) + "ab") + Chunk("data", "ab")),
       QWaveFile::ERR_BAD_FORMAT},
      // A chunk size of 4 GB must not wrap the walk back into the file.
      {"huge chunk before data",
       Riff(Chunk("fmt ", FmtBody(1, 1, 8000, 8)) + "junk" + LE32(0xFFFFFFF8) +
            Chunk("data", "ab")),
       QWaveFile::ERR_NO_DATA},
      // The form's size is smaller than its chunks: the data chunk is outside.
      {"form shorter than chunks",
       "RIFF" + LE32(4 + 24) + "WAVE" + Chunk("fmt ", FmtBody(1, 1, 8000, 8)) + Chunk("data", "ab"),
       QWaveFile::ERR_NO_DATA},
  };
}

TEST(QWaveFile, ReaderTable) {
  vtest::TempDir dir;
  vtest::MessageCapture cap;
  for (const WaveCase &c : Cases()) {
    SCOPED_TRACE(c.name);
    std::string path = dir.file("t.wav");
    vtest::WriteFileBytes(path, c.bytes);
    QWaveFile wf;
    ASSERT_EQ(wf.Open(path.c_str()), c.result);
    EXPECT_EQ(wf.IsOpen(), c.result == QWaveFile::OK);
    if (c.result != QWaveFile::OK) {
      char b[4];
      EXPECT_EQ(wf.Read(4, b), -1);
      continue;
    }
    const QWaveFormat &f = wf.GetFormat();
    EXPECT_EQ(f.formatTag, c.tag);
    EXPECT_EQ(f.channels, c.channels);
    EXPECT_EQ(int(f.samplesPerSec), c.rate);
    EXPECT_EQ(f.bitsPerSample, c.bits);
    EXPECT_EQ(f.extraSize, c.extra);
    if (c.extra) {
      EXPECT_EQ(std::string(reinterpret_cast<const char *>(wf.GetExtra()), 4), "ABCD");
    }
    // Read in small pieces to the end.
    std::string got;
    char b[3];
    int n;
    while ((n = wf.Read(3, b)) > 0) got.append(b, size_t(n));
    EXPECT_EQ(n, 0);
    EXPECT_EQ(got, c.data);
    EXPECT_EQ(wf.GetBytesLeft(), 0u);
    EXPECT_EQ(wf.Close(), QWaveFile::OK);
    EXPECT_FALSE(wf.IsOpen());
  }
  EXPECT_EQ(cap.count(), 0u); // failures are results, not messages
}

TEST(QWaveFile, MissingFileAndBackslashNames) {
  vtest::TempDir dir(true);
  QWaveFile wf;
  EXPECT_EQ(wf.Open("nothing.wav"), QWaveFile::ERR_OPEN);
  EXPECT_EQ(wf.Open(nullptr), QWaveFile::ERR_OPEN);
  std::filesystem::create_directory("snd");
  vtest::WriteFileBytes("snd/a.wav", stest::Wav(1, 8, 8000, "xy"));
  EXPECT_EQ(wf.Open("snd\\a.wav"), QWaveFile::OK);
  EXPECT_EQ(wf.GetDataSize(), 2u);
}

} // namespace
