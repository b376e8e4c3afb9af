// RIFF WAVE files: the format block and the bytes of the data chunk.
//
// Open checks the whole header before anything is read: the RIFF form must
// be "WAVE", its "fmt " chunk at least 16 bytes (PCM: exactly those 16
// bytes; other tags: a 16-bit count of extra bytes follows, then the bytes),
// and a "data" chunk must be in it. Sizes that run past the end of the file
// are cut to what is there.
#pragma once

#include <cstdint>
#include <cstdio>

struct QWaveFormat {
  uint16_t formatTag;
  uint16_t channels;
  uint32_t samplesPerSec;
  uint32_t avgBytesPerSec;
  uint16_t blockAlign;
  uint16_t bitsPerSample;
  uint16_t extraSize; // bytes of extra format data
};

class QWaveFile {
public:
  // Results: 0 success; the others say what went wrong, nothing is printed.
  enum {
    OK = 0,
    ERR_OPEN = 1,     // the file can't be opened
    ERR_NOT_WAVE = 2, // no RIFF form of type WAVE
    ERR_NO_FORMAT = 3,
    ERR_BAD_FORMAT = 4, // format chunk too short or its extra bytes missing
    ERR_NO_DATA = 5,
    ERR_NOT_OPEN = 6,
    ERR_READ = 7,
  };

  QWaveFile();
  ~QWaveFile();
  QWaveFile(const QWaveFile &) = delete;
  QWaveFile &operator=(const QWaveFile &) = delete;

  int Open(const char *fileName); // a backslash in the name is a separator
  // Copies up to n bytes of the data chunk: how many were copied (0 at its
  // end), or -1 when the file is not open or can't be read.
  int Read(int n, void *out);
  int Close();

  bool IsOpen() const { return fp_ != nullptr; }
  const QWaveFormat &GetFormat() const { return format_; }
  const uint8_t *GetExtra() const { return extra_; } // extraSize bytes, or null
  uint32_t GetDataSize() const { return dataSize_; }
  uint32_t GetBytesLeft() const { return bytesLeft_; }

private:
  struct Chunk {
    uint32_t id;
    uint32_t size; // as cut to the file
    long offset;   // of the chunk's data in the file
  };
  bool findChunk(const Chunk &parent, uint32_t id, Chunk *found);
  int readHeader();

  FILE *fp_;
  QWaveFormat format_;
  uint8_t *extra_;
  Chunk riff_;
  Chunk data_;
  uint32_t dataSize_;
  uint32_t bytesLeft_;
  long fileSize_;
};
