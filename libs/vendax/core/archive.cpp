/*
 * Reads and writes a single-file archive: a four-byte magic, the data records, the directory, and
 * in the last four bytes the directory's offset. Opening checks the magic and loads the directory
 * into memory, where lookups walk it. Changes go to a temporary copy, except when the archive is
 * written in place, and closing commits or drops that copy. Adding a file writes its record over
 * the old directory and a longer directory after it; the old one in memory serves to undo a
 * failure. Reading finds an entry, seeks to its record and decodes it chunk by chunk through one
 * shared routine.
 */
#include "vendax/core/archive.h"

#include "vendax/core/archive_chunk.h"
#include "vendax/core/byteorder.h"
#include "vendax/core/log.h"
#include "vendax/core/osutil.h"
#include "vendax/core/qfile.h"
#include "vendax/core/memory.h"
#include "vendax/core/replacefile.h"
#include "vendax/core/stream.h"
#include "vendax/core/qstring.h"

#include <cerrno>
#include <climits>
#include <cstring>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace {

constexpr char MAGIC[4] = {'A', 'R', '0', '1'};
// Offsets and sizes are 32-bit; keep everything inside the signed range.
constexpr long MAX_ARCHIVE = INT32_MAX;

// Zero bytes count as success without touching the pointer, so writeDirectory() can take a null
// directory or null extra entry.
bool writeBytes(FILE *f, const void *p, size_t n) { return n == 0 || fwrite(p, 1, n, f) == n; }
bool writeU16(FILE *f, unsigned v) {
  uint8_t b[2];
  QPutLE16(b, uint16_t(v));
  return writeBytes(f, b, 2);
}
bool writeU32(FILE *f, uint32_t v) {
  uint8_t b[4];
  QPutLE32(b, v);
  return writeBytes(f, b, 4);
}
bool readBytes(FILE *f, void *p, size_t n) { return n == 0 || fread(p, 1, n, f) == n; }

// An entry name from someone else's archive may not leave the folder.
bool isSafeEntryName(const char *name) {
  // Refuses an empty name, a leading slash of either kind and a part that is exactly two dots:
  // "a/../b" fails, "a..b" passes. Backslashes count as separators because ExtractFile() turns
  // them into slashes.
  if (!name || !*name || *name == '/' || *name == '\\') return false;
  const char *part = name;
  for (const char *p = name;; p++) {
    if (*p == '/' || *p == '\\' || *p == 0) {
      if (p - part == 2 && part[0] == '.' && part[1] == '.') return false;
      if (!*p) break;
      part = p + 1;
    }
  }
  return true;
}

// A file to pack: open, regular, and its size; null with the reason printed
// when it can't be read ("not found" only when it isn't there).
FILE *openSource(const char *path, long *size) {
  int err = 0;
  const char *why = nullptr;
  struct stat st;
  FILE *in = nullptr;
  // The type is looked at before opening, since opening a pipe for reading can block until
  // something writes to it.
  if (!path || stat(QNativePath(path), &st) != 0) {
    err = path ? errno : ENOENT;
  } else if (S_ISDIR(st.st_mode)) {
    err = EISDIR;
  } else if (!S_ISREG(st.st_mode)) {
    why = "not a regular file"; // a pipe or a device would never end
  } else if (!(in = qfopen(path, "rb"))) {
    err = errno;
  } else if (fstat(fileno(in), &st) != 0 || !S_ISREG(st.st_mode)) {
    why = "not a regular file"; // swapped since the look above
    qfclose(in);
    in = nullptr;
  }
  if (in) {
    *size = long(st.st_size);
    return in;
  }
  if (!why && err == ENOENT) {
    printf("** ERROR: '%s' not found!\n", path ? path : "");
  } else {
    // The path can't be null here: a null one sets ENOENT and takes the branch above.
    printf("** ERROR: '%s' can't be read: %s!\n", path, why ? why : strerror(err));
  }
  return nullptr;
}

// Device and inode together identify a file, so another path or a hard link to it is recognised
// too.
bool sameFile(FILE *a, dev_t dev, ino_t ino) {
  struct stat st;
  return fstat(fileno(a), &st) == 0 && st.st_dev == dev && st.st_ino == ino;
}

} // namespace

// Where decompress() puts its output: nowhere but the count, a growing memory block, or a file. It
// has no destructor, so whoever made the target must free or hand on mem.
struct QArchive::Target {
  enum Kind { COUNT, MEMORY, FILE_OUT } kind;
  uint8_t *mem = nullptr; // qmalloc block of alloc bytes, grown up to cap
  long alloc = 0;
  long cap = 0;
  const char *fileName = nullptr;

  // Room for the next chunk. The block grows with the data really decoded,
  // so a size in the directory alone can't make it allocate much.
  bool reserve(long total) {
    // The first call, with nothing allocated, gets one chunk's worth, or cap if that is less.
    // Later calls double the block when that gives more than needed, but never go past cap.
    long want = total + QAR_CHUNK_MAX < cap ? total + QAR_CHUNK_MAX : cap;
    if (want <= alloc) return true;
    long size = alloc * 2 > want ? (alloc * 2 < cap ? alloc * 2 : cap) : want;
    uint8_t *grown = static_cast<uint8_t *>(qmalloc(size_t(size)));
    if (!grown) return false;
    if (total) memcpy(grown, mem, size_t(total));
    qfree(mem);
    mem = grown;
    alloc = size;
    return true;
  }
};

QArchive::QArchive(const char *fileName, int mode)
    : mode_(mode), fp_(nullptr), changed_(false), broken_(false), dataEnd_(0), dirOffset_(0),
      progress_(nullptr), progressData_(nullptr), dir_(nullptr), dirSize_(0), walk_(0) {
  SetName(fileName);
  // A failed open leaves a null stream and read mode, on which GetNextEntry() and AddFile() simply
  // return false.
  if (!open(fileName)) finish(false);
}

// Destroying the object commits pending changes as Close() does; Discard() has to be called first
// to drop them.
QArchive::~QArchive() { Close(); }

bool QArchive::open(const char *fileName) {
  if (fileName && mode_ != READ) {
    replace_ = std::make_unique<QReplaceFile>(QNativePath(fileName));
    if (replace_->InPlace()) replace_.reset(); // a device: written directly
  }
  const char *how = mode_ == CREATE ? "wb+" : mode_ == UPDATE ? "rb+" : "rb";
  // What can't be changed in place may not be replaced either: update mode
  // opens the archive for writing too.
  if (mode_ == CREATE && replace_) {
    // Creating writes to the temporary, which wouldn't reveal that an existing archive is
    // write-protected, so that is asked separately.
    bool writable = !replace_->Exists() || access(replace_->FileName(), W_OK) == 0;
    fp_ = writable ? openCopy(how) : nullptr;
  } else {
    fp_ = fileName ? qfopen(fileName, how) : nullptr;
  }
  if (!fp_) {
    qwarn("QArchive: can't open '%s'", fileName ? fileName : "");
    return false;
  }
  if (mode_ == CREATE) {
    // An empty archive is 8 bytes: the magic, then an offset of 4, which says that the empty
    // directory starts where the offset itself is stored.
    bool ok = writeBytes(fp_, MAGIC, 4) && writeU32(fp_, 4) && fflush(fp_) == 0;
    if (!ok) {
      qerr("QArchive: can't write '%s'", fileName);
      return false;
    }
    dataEnd_ = dirOffset_ = 4;
    return true;
  }

  struct stat st;
  long fileSize = fstat(fileno(fp_), &st) == 0 && S_ISREG(st.st_mode) ? long(st.st_size) : -1;
  char magic[4];
  // 8 bytes is the size of an empty archive, the smallest there is. The -1 of something that isn't
  // a regular file fails here as well.
  bool isArchive = fileSize >= 8 && readBytes(fp_, magic, 4) && memcmp(magic, MAGIC, 4) == 0;
  if (!isArchive) {
    // Reading is also used to probe for an archive: quiet there.
    if (mode_ == UPDATE) qerr("QArchive: '%s' is not an archive", fileName);
    return false;
  }
  if (fileSize > MAX_ARCHIVE) {
    qerr("QArchive: '%s' is too large", fileName);
    return false;
  }
  if (!loadDirectory(fileSize)) return false;
  if (!replace_) return true;

  // Every change from here on goes to a copy, whose offsets are the same.
  FILE *copy = openCopy(how);
  if (!copy) {
    qwarn("QArchive: can't open '%s'", fileName);
    return false;
  }
  bool ok = copyTo(copy, fileSize);
  qfclose(fp_);
  // The copy becomes fp_ even when copying failed, so that finish() closes it.
  fp_ = copy;
  if (!ok) qerr("QArchive: can't write '%s'", fileName);
  return ok;
}

// The temporary that becomes the archive on closing, as a stream.
FILE *QArchive::openCopy(const char *how) {
  // The "rb+" mode doesn't create a file, so the temporary has to be opened through replace_
  // first.
  return replace_->Open() >= 0 ? qfopen(replace_->TempName(), how) : nullptr;
}

bool QArchive::copyTo(FILE *copy, long size) {
  std::unique_ptr<uint8_t[]> block(new uint8_t[65536]);
  if (fseek(fp_, 0, SEEK_SET) != 0) return false;
  for (long left = size; left > 0;) {
    size_t n = size_t(left < 65536 ? left : 65536);
    if (!readBytes(fp_, block.get(), n) || !writeBytes(copy, block.get(), n)) return false;
    left -= long(n);
  }
  return fflush(copy) == 0;
}

bool QArchive::loadDirectory(long fileSize) {
  uint8_t b[4];
  if (fseek(fp_, fileSize - 4, SEEK_SET) != 0 || !readBytes(fp_, b, 4)) {
    qerr("QArchive: can't read '%s'", GetName());
    return false;
  }
  long dirAt = long(QGetLE32(b));
  // In an empty archive the offset is 4 and so is fileSize - 4, which both bounds allow; the
  // directory size is then 0.
  if (dirAt < 4 || dirAt > fileSize - 4) {
    qerr("QArchive: bad directory offset %ld in '%s'", dirAt, GetName());
    return false;
  }
  int size = int(fileSize - 4 - dirAt);
  uint8_t *dir = static_cast<uint8_t *>(qmalloc(size > 0 ? size : 1));
  if (!dir || fseek(fp_, dirAt, SEEK_SET) != 0 || !readBytes(fp_, dir, size_t(size))) {
    if (dir) qfree(dir);
    qerr("QArchive: can't read the directory of '%s'", GetName());
    return false;
  }
  // Check every entry once here, so the walk can trust the copy.
  for (int p = 0; p < size;) {
    // An entry is the name, its zero byte, a 32-bit offset and a 32-bit size, so "a.txt" takes 5 +
    // 9 = 14 bytes. Without a zero byte or the 8 bytes after it, offset stays -1 and the check
    // below rejects the directory, so end isn't null when p moves on.
    const uint8_t *end = static_cast<const uint8_t *>(memchr(dir + p, 0, size_t(size - p)));
    long offset = -1, length = -1;
    if (end && size - (end + 1 - dir) >= 8) {
      offset = long(QGetLE32(end + 1));
      length = long(int32_t(QGetLE32(end + 5)));
    }
    if (offset < 4 || offset >= dirAt || length < 0) {
      qerr("QArchive: bad directory in '%s'", GetName());
      qfree(dir);
      return false;
    }
    p = int(end + 9 - dir);
  }
  dir_ = dir;
  dirSize_ = size;
  dataEnd_ = dirOffset_ = dirAt;
  walk_ = 0;
  return true;
}

bool QArchive::Close() {
  // finish() resets broken_, so it is read first. Only a created or changed archive is committed;
  // closing again finds read mode and no changes, and does nothing more.
  bool broken = broken_;
  return finish(!broken && (mode_ == CREATE || changed_)) && !broken;
}

void QArchive::Discard() { finish(false); }

// Closes; with keep the copy replaces the archive, else it is dropped.
bool QArchive::finish(bool keep) {
  if (dir_) qfree(dir_);
  dir_ = nullptr;
  dirSize_ = 0;
  walk_ = 0;
  bool ok = true;
  if (fp_) {
    // The stream must be flushed and closed before Commit() puts the file in place. A failed
    // flush, such as on a full disk, leads to Discard() instead, so the existing archive isn't
    // replaced by a partial one.
    ok = fflush(fp_) == 0;
    qfclose(fp_);
  }
  fp_ = nullptr;
  if (replace_) {
    if (keep && ok)
      ok = replace_->Commit();
    else
      replace_->Discard();
    if (keep && !ok) qerr("QArchive: can't write '%s'", GetName());
    replace_.reset();
  }
  broken_ = changed_ = false;
  mode_ = READ; // closed: nothing more to put in place
  return ok;
}

QArchiveCompressor &QArchive::compressor() {
  if (!compressor_) compressor_ = std::make_unique<QArchiveCompressor>();
  return *compressor_;
}

// Only the old function is returned, not its userData; a caller that wants to put it back must
// have kept that pointer.
QArchiveProgressFunc QArchive::SetProgressCallback(QArchiveProgressFunc f, void *userData) {
  QArchiveProgressFunc old = progress_;
  progress_ = f;
  progressData_ = userData;
  return old;
}

// Directory walk

void QArchive::Rewind() { walk_ = 0; }

bool QArchive::GetNextEntry(qstring &name, int *offset, int *size) {
  if (!fp_ || !dir_ || walk_ >= dirSize_) return false;
  const uint8_t *entry = dir_ + walk_;
  size_t len = strlen(reinterpret_cast<const char *>(entry)); // checked on loading
  name = reinterpret_cast<const char *>(entry);
  if (offset) *offset = int(QGetLE32(entry + len + 1));
  if (size) *size = int(int32_t(QGetLE32(entry + len + 5)));
  walk_ += int(len) + 9;
  return true;
}

// Restarts the shared walk, so a caller that may be in the middle of one has to save walk_ and put
// it back. The first match wins: of two entries with the same name, the later can't be reached by
// name. After a miss, offset and size may hold the last entry's values and mean nothing.
bool QArchive::findEntry(const char *name, bool trace, int *offset, int *size) {
  if (!name) return false;
  qstring entry;
  Rewind();
  while (GetNextEntry(entry, offset, size)) {
    if (trace) qmsg("QAr:FF: check '%s' to match '%s'\n", name, entry.GetCString());
    if (entry == name) return true;
  }
  return false;
}

// Leaves the walk just after the match, so GetNextEntry() goes on from there. With seek the stream
// stands at the entry's record, where MeasureData() can start.
bool QArchive::FindFile(const char *name, bool seek) {
  int offset, size;
  if (!findEntry(name, true, &offset, &size)) return false;
  if (seek) fseek(fp_, offset, SEEK_SET);
  return true;
}

// Writing

bool QArchive::CompressFile(FILE *stream, const char *path, bool verbose) {
  long size;
  FILE *in = openSource(path, &size);
  if (!in) return false;
  // The limit of -1 reads to the end of the input. The output is the chunks and their end mark
  // alone, without the 'D' tag or a directory entry, and stream stays open for the caller.
  bool ok = compress(stream, in, path, -1, verbose, nullptr);
  qfclose(in);
  return ok;
}

// Writes each block as a 16-bit packed size and that many bytes, then a size of 0 as the end mark.
// With a limit of 0 or more it reads exactly that many bytes.
bool QArchive::compress(FILE *out, FILE *in, const char *path, long limit, bool verbose,
                        long *packed) {
  QArchiveCompressor &c = compressor();
  if (verbose) printf("Compress '%s'", path);
  long total = 0, written = 0;
  bool ok = true;
  for (;;) {
    long want = QAR_BLOCK_SIZE;
    if (limit >= 0 && limit - total < want) want = limit - total;
    if (want <= 0) break;
    int n = int(fread(c.Input(), 1, size_t(want), in));
    if (n <= 0) break;
    int size = c.Compress(n);
    if (size > QAR_CHUNK_MAX) {
      qerr("QArchive: compressed chunk overflow of size %d (max %d)!", size, QAR_CHUNK_MAX);
      ok = false;
      break;
    }
    if (verbose) printf(".");
    if (!writeU16(out, unsigned(size)) || !writeBytes(out, c.Output(), size_t(size))) {
      qerr("QArchive: can't write '%s'", GetName());
      ok = false;
      break;
    }
    total += n;
    written += 2 + size;
    if (total + written > MAX_ARCHIVE) {
      qerr("QArchive: '%s' is too large", path);
      ok = false;
      break;
    }
  }
  // A file that shrank after its size was taken ends short of the limit and fails. One that grew
  // is cut at the limit, so the size in the directory still matches the data.
  if (ok && (ferror(in) || (limit >= 0 && total != limit))) {
    qerr("QArchive: can't read '%s'", path);
    ok = false;
  }
  if (ok && !writeU16(out, 0)) {
    qerr("QArchive: can't write '%s'", GetName());
    ok = false;
  }
  written += 2;
  // 500 bytes written for 2000 read prints 25%; an empty file divides by 1 instead of 0.
  if (ok && verbose) printf(" %d%%\n", int(written * 100 / (total ? total : 1)));
  if (packed) *packed = written;
  return ok;
}

// Writes the old entries, the extra one, then the offset where they start. AddFile() needs no
// truncation afterwards, because the new record and entry make the file longer than it was.
bool QArchive::writeDirectory(long at, const uint8_t *extra, int extraSize) {
  return fseek(fp_, at, SEEK_SET) == 0 && writeBytes(fp_, dir_, size_t(dirSize_)) &&
         writeBytes(fp_, extra, size_t(extraSize)) && writeU32(fp_, uint32_t(at)) &&
         fflush(fp_) == 0;
}

// Puts the old directory back where it was and cuts off what a failed
// AddFile wrote after it.
void QArchive::restore(long dirOffset) {
  clearerr(fp_);
  // dir_ and dirSize_ still describe the old state, since AddFile() replaces them only after
  // success. writeDirectory() flushes, so no buffered bytes can land behind the cut.
  bool ok = writeDirectory(dirOffset, nullptr, 0) &&
            ftruncate(fileno(fp_), off_t(dirOffset + dirSize_ + 4)) == 0;
  if (!ok) {
    qerr("QArchive: can't restore the directory of '%s'", GetName());
    // Close() then discards the whole copy, including files added successfully before.
    broken_ = true;
  }
}

bool QArchive::AddFile(const char *path, const char *name) {
  if (!fp_ || mode_ == READ) {
    qwarn("QArchive:AddFile(%s); archive '%s' is not open for writing", path ? path : "",
          GetName());
    return false;
  }
  if (!name) name = path;
  long size;
  FILE *in = openSource(path, &size);
  if (!in) return false;
  // Reading the archive while it grows would never end; its old state would
  // be no better.
  struct stat a;
  // With a copy in use, fp_ is the temporary, so the archive it will replace has to be compared as
  // well.
  bool itself = fstat(fileno(in), &a) == 0 &&
                (sameFile(fp_, a.st_dev, a.st_ino) ||
                 (replace_ && replace_->Exists() && replace_->Device() == a.st_dev &&
                  replace_->Inode() == a.st_ino));
  if (itself) {
    qerr("QArchive: can't add the archive '%s' to itself", path);
    qfclose(in);
    return false;
  }
  if (size > MAX_ARCHIVE) {
    qerr("QArchive: '%s' is too large", path);
    qfclose(in);
    return false;
  }

  // The record starts where the directory is now. Adding an empty "a.txt" to an empty archive puts
  // 'D' at 4 and the end mark at 5, so the directory moves to 7, takes 14 bytes, and its offset
  // lands at 21, for 25 bytes in all.
  long recordAt = dirOffset_;
  bool ok = fseek(fp_, recordAt, SEEK_SET) == 0 && fputc('D', fp_) != EOF;
  ok = ok && compress(fp_, in, path, size, false, nullptr);
  qfclose(in);

  size_t nameLen = strlen(name);
  long newDir = ok ? ftell(fp_) : -1;
  // The 9 is the new name's zero byte and its two 32-bit numbers, the 4 the offset at the end of
  // the archive.
  if (ok && newDir + long(dirSize_) + long(nameLen) + 9 + 4 > MAX_ARCHIVE) {
    qerr("QArchive: '%s' is too large", GetName());
    ok = false;
  }
  int entrySize = int(nameLen) + 9;
  uint8_t *dir = ok ? static_cast<uint8_t *>(qmalloc(dirSize_ + entrySize)) : nullptr;
  if (dir) {
    if (dirSize_) memcpy(dir, dir_, size_t(dirSize_));
    uint8_t *entry = dir + dirSize_;
    memcpy(entry, name, nameLen + 1);
    QPutLE32(entry + nameLen + 1, uint32_t(recordAt));
    QPutLE32(entry + nameLen + 5, uint32_t(size));
    ok = writeDirectory(newDir, entry, entrySize);
  } else {
    ok = false;
  }
  if (!ok) {
    if (dir) qfree(dir);
    restore(recordAt);
    return false;
  }
  // The fields change only now that the file holds the new directory; until here restore() relies
  // on the old ones.
  if (dir_) qfree(dir_);
  dir_ = dir;
  dirSize_ += entrySize;
  dirOffset_ = newDir;
  changed_ = true;
  return true;
}

// Reading

long QArchive::decompress(Target &t) {
  const long limit = dirOffset_;
  long pos = ftell(fp_);
  FILE *out = nullptr;
  auto fail = [&](void) -> long {
    if (out) qfclose(out);
    return -1;
  };
  auto truncated = [&]() -> long {
    qerr("QArchive: truncated data in '%s'", GetName());
    return fail();
  };

  // Skips records with other tags: a tag byte, a 32-bit length, then the body. Such a record at 4
  // with length 10 puts the next tag at 4 + 1 + 4 + 10 = 19. Reaching the directory without a 'D'
  // is an error.
  for (;;) {
    if (pos < 4 || pos >= limit) {
      qerr("QArchive: no file data at %ld in '%s'", pos, GetName());
      return fail();
    }
    int tag = fgetc(fp_);
    if (tag == EOF) return truncated();
    pos++;
    if (tag == 'D') break;
    uint8_t b[4];
    if (limit - pos < 4 || !readBytes(fp_, b, 4)) return truncated();
    pos += 4;
    long skip = long(QGetLE32(b));
    if (skip > limit - pos) return truncated();
    pos += skip;
    fseek(fp_, pos, SEEK_SET);
  }

  // The output is opened only once a data record is found, so a bad offset doesn't empty an
  // existing file.
  if (t.kind == Target::FILE_OUT) {
    out = qfopen(t.fileName, "wb");
    if (!out) {
      qerr("Can't open '%s' for output", t.fileName);
      return -1;
    }
  }
  if (!chunk_) chunk_.reset(new uint8_t[QAR_CHUNK_MAX]);
  // A memory target is decoded straight into its own block and doesn't need this buffer.
  if (t.kind != Target::MEMORY && !decoded_) decoded_.reset(new uint8_t[QAR_CHUNK_MAX]);

  long total = 0;
  for (;;) {
    uint8_t b[2];
    if (limit - pos < 2 || !readBytes(fp_, b, 2)) return truncated();
    pos += 2;
    int size = QGetLE16(b);
    if (size == 0) break;
    if (size > QAR_CHUNK_MAX) {
      qerr("QArchive: attempt to read decompress chunk of size %d (max %d)", size, QAR_CHUNK_MAX);
      return fail();
    }
    // A callback that returns false stops the reading; the caller gets -1 and no message is
    // printed.
    if (progress_ && !progress_(progressData_, int(pos), int(dataEnd_))) return fail();
    if (limit - pos < size || !readBytes(fp_, chunk_.get(), size_t(size))) return truncated();
    pos += size;

    uint8_t *dst = decoded_.get();
    int cap = QAR_CHUNK_MAX;
    if (t.kind == Target::MEMORY) {
      if (!t.reserve(total)) {
        qerr("QArchive: out of memory reading '%s'", GetName());
        return fail();
      }
      dst = t.mem + total;
      // With 1000 bytes promised by the directory and 900 decoded, the chunk may fill at most 100
      // more; a larger one is reported as an overflow instead of running past the block.
      if (t.cap - total < cap) cap = int(t.cap - total);
    }
    int needed = 0;
    int n = QArchiveDecodeChunk(chunk_.get(), size, dst, cap, &needed);
    if (n == QAR_DECODE_OVERFLOW) {
      qerr("QArchive: decompressed chunk overflow of size %d (max %d)", needed, QAR_CHUNK_MAX);
      return fail();
    }
    if (n < 0) {
      qerr("QArchive: corrupt chunk in '%s'", GetName());
      return fail();
    }
    total += n;
    if (out && !writeBytes(out, dst, size_t(n))) {
      printf("Can't write to %s\n", t.fileName);
      return fail();
    }
  }
  if (out) {
    // Writes may still sit in the stream's buffer, so a full disk can show up only at this flush.
    bool ok = fflush(out) == 0;
    qfclose(out);
    if (!ok) {
      printf("Can't write to %s\n", t.fileName);
      return -1;
    }
  }
  return total;
}

// On success the qmalloc block passes to the caller and the archive keeps no pointer to it; on
// failure buffer and size are left untouched. An entry of size 0 returns false like a missing one.
bool QArchive::ReadFile(const char *name, void **buffer, int *size) {
  int offset, length;
  // Entries can be read while walking the directory.
  int saved = walk_;
  bool found = findEntry(name, false, &offset, &length);
  walk_ = saved;
  if (!found || length < 1) return false;
  Target t{Target::MEMORY};
  t.cap = length;
  fseek(fp_, offset, SEEK_SET);
  long n = decompress(t);
  // Covers both a failed decode, -1, which has printed its reason, and data shorter than the
  // directory says.
  if (n != length) {
    if (n >= 0) qerr("QArchive: '%s' holds %ld bytes, not %d", name, n, length);
    qfree(t.mem);
    return false;
  }
  *buffer = t.mem;
  *size = length;
  return true;
}

// The caller owns the returned object. Null comes back for an empty entry too, as ReadFile()
// refuses it.
QFile *QArchive::OpenFile(const char *name) {
  void *buffer;
  int size;
  if (!ReadFile(name, &buffer, &size)) return nullptr;
  QFile *f = new QFile(name, buffer, size);
  f->TakeBuffer();
  return f;
}

bool QArchive::ExtractFile(const char *name, const char *destination) {
  qmsg("ExtractFile(dst=%s)\n", destination ? destination : (name ? name : ""));
  int saved = walk_;
  int offset, length;
  bool found = findEntry(name, true, &offset, &length);
  walk_ = saved;
  if (!found) return false;
  std::string out;
  // A destination from the caller is used as it is; only a path taken from the entry name is
  // checked, and "a\b.txt" then becomes "a/b.txt".
  if (destination) {
    out = destination;
  } else {
    if (!isSafeEntryName(name)) {
      qerr("QArchive: won't extract '%s' outside the folder", name);
      return false;
    }
    out = name;
    for (char &c : out)
      if (c == '\\') c = '/';
  }
  Target t{Target::FILE_OUT};
  t.fileName = out.c_str();
  fseek(fp_, offset, SEEK_SET);
  long n = decompress(t);
  if (n < 0) return false;
  if (n != length) {
    qerr("QArchive: '%s' holds %ld bytes, not %d", name, n, length);
    return false;
  }
  return true;
}

// Decodes the record at the stream's position just to count its bytes, then goes back, so it can
// be repeated or followed by another read from there. Gives -1 for a closed archive or damaged
// data.
int QArchive::MeasureData() {
  if (!fp_) return -1;
  long pos = ftell(fp_);
  Target t{Target::COUNT};
  long n = decompress(t);
  fseek(fp_, pos, SEEK_SET);
  return int(n);
}
