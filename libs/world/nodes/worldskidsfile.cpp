/*
 * Copies the skid mark arrays to and from disk as raw memory, so the order of the calls is the
 * file layout and Read and Write must change together. Read checks the header first, then the
 * counts, whose sum tells how many records follow.
 */
#include "world/nodes/worldskidsfile.h"

#include "vendax/core/log.h"
#include "vendax/core/stream.h"

#include <bit>
#include <cstdio>

static_assert(std::endian::native == std::endian::little,
              "skids.bin is stored as the host holds it");
// Seven 4-byte floats: padding would shift every record after the first.
static_assert(sizeof(WorldSkidsFile::Point) == 28);

namespace {

template <typename T> bool ReadAll(FILE *fp, T *to, size_t n) {
  return fread(to, sizeof(T), n, fp) == n;
}
template <typename T> bool WriteAll(FILE *fp, const T *from, size_t n) {
  return fwrite(from, sizeof(T), n, fp) == n;
}

} // namespace

bool WorldSkidsFile::Read(const char *path, int32_t expectedBufferSize) {
  FILE *fp = qfopen(path, "rb");
  if (!fp) return false;
  uint32_t head[4];
  bool ok = ReadAll(fp, head, 4) && head[0] == STRIPS && head[1] == uint32_t(expectedBufferSize);
  // A header that is short or doesn't match fails without a warning; later failures are logged.
  if (!ok) {
    qfclose(fp);
    records.clear();
    return false;
  }
  bufferSize = head[1];
  ok = ReadAll(fp, &lastPositions[0][0], STRIPS * 3) && ReadAll(fp, spareWords, STRIPS) &&
       ReadAll(fp, pointCounts, STRIPS) && ReadAll(fp, openFlags, STRIPS);
  size_t total = 0;
  for (int i = 0; i < STRIPS && ok; i++) {
    ok = pointCounts[i] >= 0 && pointCounts[i] <= expectedBufferSize;
    total += ok ? size_t(pointCounts[i]) : 0;
  }
  records.clear();
  if (ok) {
    // Grown as the bytes arrive, so a lying count costs no more than the file.
    for (size_t at = 0; at < total && ok; at += 1024) {
      // A total of 2500 is read as 1024, 1024 and 452 points.
      size_t n = total - at < 1024 ? total - at : 1024;
      records.resize(at + n);
      ok = ReadAll(fp, &records[at], n);
    }
  }
  // fgetc returns EOF on a read error too, so ferror tells the two apart.
  if (ok) ok = fgetc(fp) == EOF && !ferror(fp);
  qfclose(fp);
  if (!ok) {
    qwarn("WorldSkidmarkNode: damaged '%s'", path);
    records.clear();
  }
  return ok;
}

// The counts must add up to records.size(), or Read will reject the file.
bool WorldSkidsFile::Write(const char *path) const {
  FILE *fp = qfopen(path, "wb");
  if (!fp) return false;
  const uint32_t head[4] = {STRIPS, bufferSize, bufferSize, bufferSize};
  bool ok = WriteAll(fp, head, 4) && WriteAll(fp, &lastPositions[0][0], STRIPS * 3) &&
            WriteAll(fp, spareWords, STRIPS) && WriteAll(fp, pointCounts, STRIPS) &&
            WriteAll(fp, openFlags, STRIPS) && WriteAll(fp, records.data(), records.size());
  // Flushing first brings out errors of bytes still buffered, such as a full disk.
  ok = fflush(fp) == 0 && ok && !ferror(fp);
  qfclose(fp);
  if (!ok) qwarn("WorldSkidmarkNode: can't write '%s'", path);
  return ok;
}
