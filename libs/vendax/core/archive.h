// .ar archives: files packed chunk by chunk (archive_chunk.h) into one file
// with a directory at its end.
//
//   "AR01"
//   records       'D' then chunks: 16-bit size (1..20000) and bytes, ended by
//                 a 16-bit 0; any other tag: 32-bit length and bytes (skipped)
//   directory     per entry: name, NUL, 32-bit record offset, 32-bit size
//   32-bit offset of the directory
//
// All integers little-endian. An empty archive is "AR01" and the offset 4.
#pragma once

#include "vendax/core/qobject.h"

#include <cstdint>
#include <cstdio>
#include <memory>

class QFile;
class qstring;
class QArchiveCompressor;
class QReplaceFile;

// Called before each chunk is read while decompressing, with the stream
// position and the data end; returning false stops (and fails) it.
typedef bool (*QArchiveProgressFunc)(void *userData, int position, int dataEnd);

class QArchive : public QObject {
public:
  enum Mode { READ = 0, CREATE = 1, UPDATE = 2 };

  // CREATE starts an empty archive; READ and UPDATE load the directory. A
  // file that is not a sound archive leaves the object unusable: every
  // operation fails. CREATE and UPDATE write to a copy beside the file that
  // replaces it only when closed, so the file is always either the old
  // archive or the complete new one.
  QArchive(const char *fileName, int mode = READ);
  ~QArchive() override;
  const char *ClassName() const override { return "QArchive"; }

  // Appends the file at path under name (path when null). An unreadable
  // source leaves the archive as it was. A name added twice gets a second
  // entry; lookups find the first.
  bool AddFile(const char *path, const char *name = nullptr);

  // Directory walk
  void Rewind();
  bool GetNextEntry(qstring &name, int *offset, int *size);
  // Exact, case-sensitive; with seek the stream moves to the entry's record.
  bool FindFile(const char *name, bool seek = false);

  // Hands out a qmalloc block of the entry's size (free with qfree); fails for
  // entries of 0 bytes and when the data does not decode to exactly that size.
  // The directory walk stays where it was.
  bool ReadFile(const char *name, void **buffer, int *size);
  // The entry as a memory QFile owning its bytes; null when it can't be read.
  QFile *OpenFile(const char *name);
  // Into destination, or into a file named like the entry (relative names
  // only: no leading '/', no "..").
  bool ExtractFile(const char *name, const char *destination = nullptr);
  // Size that the record at the stream position decodes to (-1 when it
  // can't); the position is kept.
  int MeasureData();

  QArchiveProgressFunc SetProgressCallback(QArchiveProgressFunc f, void *userData);
  // Puts the changes in place; false when they could not be (the file then
  // stays as it was).
  bool Close();
  // Closes and drops every change made since the archive was opened.
  void Discard();

  // Writes the chunk stream of the file at path to stream.
  bool CompressFile(FILE *stream, const char *path, bool verbose);

private:
  struct Target;
  bool open(const char *fileName);
  FILE *openCopy(const char *how);
  bool copyTo(FILE *copy, long size);
  bool finish(bool keep);
  bool loadDirectory(long fileSize);
  bool findEntry(const char *name, bool trace, int *offset, int *size);
  bool compress(FILE *out, FILE *in, const char *path, long limit, bool verbose, long *packed);
  long decompress(Target &target);
  bool writeDirectory(long at, const uint8_t *extra, int extraSize);
  void restore(long dirOffset);
  QArchiveCompressor &compressor();

  int mode_;
  FILE *fp_; // the copy while writing, unless the file is a device
  std::unique_ptr<QReplaceFile> replace_;
  bool changed_;   // an entry was added
  bool broken_;    // a failed write could not be undone: never put in place
  long dataEnd_;   // directory offset when opened (progress reports)
  long dirOffset_; // current directory offset
  QArchiveProgressFunc progress_;
  void *progressData_;
  uint8_t *dir_; // owned copy of the directory
  int dirSize_;
  int walk_; // position of the directory walk
  std::unique_ptr<QArchiveCompressor> compressor_;
  std::unique_ptr<uint8_t[]> chunk_, decoded_; // QAR_CHUNK_MAX each
};
