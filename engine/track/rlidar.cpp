/*
 * Holds a scanned point cloud as one flat float array plus a table of blocks, each a start and a
 * size counted in points. ConvertXYZ turns the text scans into points.rld, RelocatePoints
 * recentres that into points_relocated.rld, and LoadRelocated reads the result back. Paint copies
 * the points into a vertex buffer on its first run, so code that changes or drops the points must
 * call FreeBuffers for the next Paint to upload them again. Blocks refer to points by index, so
 * moving the points leaves the table valid.
 */
#include "engine/track/rlidar.h"

#include "engine/track/rtrackgl.h"
#include "kzm/math/dvector3.h"
#include "platform/gl/pgl.h"
#include "vendax/core/log.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <new>

namespace {

constexpr int32_t MAX_XYZ_BLOCKS = 9998;
constexpr int LINE_BYTES = 1024;

// A colour a block, in turn.
const float BLOCK_COLORS[8][3] = {{0, 1, 0}, {1, 0, 0}, {1, 1, 0},       {1, 1, 1},
                                  {0, 1, 1}, {1, 0, 1}, {1, 0.5f, 0.5f}, {0, 0.5f, 0}};

// Closes the file on every way out of a function. f is null when the open failed, so callers test
// it first. A copy would close the same handle twice.
struct File {
  explicit File(const char *path, const char *mode) : f(fopen(path, mode)) {}
  ~File() {
    if (f) fclose(f);
  }
  File(const File &) = delete;
  File &operator=(const File &) = delete;
  FILE *f;
};

bool ReadInt(FILE *f, int32_t *v) { return fread(v, 4, 1, f) == 1; }
bool WriteTag(FILE *f, const char *tag) { return fwrite(tag, 4, 1, f) == 1; }

} // namespace

RLidar::RLidar(const char *trackFolder) : folder_(trackFolder ? trackFolder : "") {}

RLidar::~RLidar() { Free(); }

std::string RLidar::PathOf(const char *name) const {
  if (strchr(name, '/')) return name;
  return folder_ + "/xyz/" + name;
}

// The old points go first, so a failure leaves none. The new ones are uninitialised; the caller
// fills them. The extra float keeps the array from being empty for n = 0.
bool RLidar::Allocate(int32_t n) {
  delete[] points_;
  points_ = new (std::nothrow) float[size_t(n > 0 ? n : 0) * 3 + 1];
  if (!points_) {
    qerr("Out of memory for all points");
    pointCount_ = 0;
    return false;
  }
  pointCount_ = n;
  return true;
}

// The block table stays as it was, which is why Paint checks each block against the points.
void RLidar::Free() {
  delete[] points_;
  points_ = nullptr;
  pointCount_ = 0;
  FreeBuffers();
}

// The GL functions are null where the extension isn't loaded. Resetting the names to 0 makes Paint
// upload afresh and a second call do nothing.
void RLidar::FreeBuffers() {
  if (vertexBuffer_ && glDeleteBuffersARB) glDeleteBuffersARB(1, &vertexBuffer_);
  if (secondBuffer_ && glDeleteBuffersARB) glDeleteBuffersARB(1, &secondBuffer_);
  vertexBuffer_ = secondBuffer_ = 0;
  delete[] vertices_;
  vertices_ = nullptr;
  vertexCount_ = 0;
}

bool RLidar::RelocateRLD(const char *name) {
  Free();
  const std::string path = PathOf(name);
  qmsg("Loading RLD file (%s)...\n", path.c_str());
  File in(path.c_str(), "rb");
  if (!in.f) {
    qwarn("RLidar:RelocateRLD() failed to load RLD file (%s)", path.c_str());
    return false;
  }
  std::error_code error;
  const int64_t fileSize = int64_t(std::filesystem::file_size(path, error));
  // Every count is held against the file's size before anything is made of it.
  auto damaged = [&]() {
    qwarn("RLidar:RelocateRLD(); damaged RLD file (%s)", path.c_str());
    Free();
    return false;
  };
  char tag[4];
  int32_t n = 0;
  // The seek passes two 4-byte tags to reach the count at offset 8; the tag after it completes the
  // 16-byte header.
  if (error || fseek(in.f, 8, SEEK_SET) != 0 || !ReadInt(in.f, &n) || fread(tag, 4, 1, in.f) != 1)
    return damaged();
  // 64 bits, as 12 * n leaves the 32-bit range at about 179 million points. Two points need 16 +
  // 24 = 40 bytes.
  if (n < 0 || 16 + 12 * int64_t(n) > fileSize) return damaged();
  qmsg("Reading %d points...\n", n);
  if (!Allocate(n)) return false;
  if (fread(points_, 12, size_t(n), in.f) != size_t(n)) return damaged();
  const int64_t blocksAt = 16 + 12 * int64_t(n);
  if (fileSize - blocksAt >= 8) {
    int32_t b = 0;
    if (fread(tag, 4, 1, in.f) != 1 || !ReadInt(in.f, &b)) return damaged();
    if (b < 0 || blocksAt + 8 + 8 * int64_t(b) > fileSize) return damaged();
    // Blocks over MAX_BLOCK are dropped, but the sizes lie behind all b starts: with b = 600, 500
    // starts are read and the seek passes the other 100. Both lists go into locals first, so a
    // damaged file leaves the old table whole.
    const int32_t taken = b < MAX_BLOCK ? b : MAX_BLOCK;
    int32_t starts[MAX_BLOCK], sizes[MAX_BLOCK];
    if (fread(starts, 4, size_t(taken), in.f) != size_t(taken) ||
        fseek(in.f, long(blocksAt + 8 + 4 * int64_t(b)), SEEK_SET) != 0 ||
        fread(sizes, 4, size_t(taken), in.f) != size_t(taken))
      return damaged();
    for (int32_t i = 0; i < taken; i++)
      if (starts[i] < 0 || sizes[i] < 0 || int64_t(starts[i]) + sizes[i] > n) return damaged();
    qmsg("%d blocks\n", b);
    blockCount_ = taken;
    memcpy(blockStart_, starts, sizeof(int32_t) * size_t(taken));
    memcpy(blockSize_, sizes, sizeof(int32_t) * size_t(taken));
  } else {
    // Blocks of an earlier set would lie over these points as if theirs.
    blockCount_ = 0;
  }
  qmsg("Loading succesful.\n");
  return true;
}

bool RLidar::SaveRLD(const char *name) {
  const std::string path = PathOf(name);
  File out(path.c_str(), "wb");
  if (!out.f) {
    qwarn("RLidar:SaveRLD(%s) failed to open file", path.c_str());
    return false;
  }
  bool ok = WriteTag(out.f, "RLD0") && WriteTag(out.f, "HEAD") &&
            fwrite(&pointCount_, 4, 1, out.f) == 1 && WriteTag(out.f, "DATA") &&
            fwrite(points_, 12, size_t(pointCount_), out.f) == size_t(pointCount_) &&
            WriteTag(out.f, "BLKI") && fwrite(&blockCount_, 4, 1, out.f) == 1 &&
            fwrite(blockStart_, 4, size_t(blockCount_), out.f) == size_t(blockCount_) &&
            fwrite(blockSize_, 4, size_t(blockCount_), out.f) == size_t(blockCount_);
  // Buffered bytes may fail only when flushed, and the destructor's fclose reports nothing. With
  // fflush on the left it runs even after a failed write.
  ok = fflush(out.f) == 0 && ok;
  if (!ok) {
    qwarn("RLidar:SaveRLD(%s) failed to write file", path.c_str());
    return false;
  }
  qmsg("Save complete.\n");
  return true;
}

// Two passes over the files: the first counts lines to place each block, the second parses into an
// array of that total. Blocks of 100 and 50 lines start at 0 and 100. The first number without a
// file ends the scan. The points are freed at the end; only the saved file remains.
bool RLidar::ConvertXYZ() {
  qmsg("RLidar:ConvertXYZ; notice that the step=%d (may skip points if >1)\n", 1);
  char path[1024], line[LINE_BYTES];
  int64_t total = 0;
  blockCount_ = 0;
  for (int32_t k = 1; k <= MAX_XYZ_BLOCKS && blockCount_ < MAX_BLOCK; k++) {
    snprintf(path, sizeof path, "%s/xyz/block%06d.xyz", folder_.c_str(), k);
    File in(path, "r");
    if (!in.f) break;
    qmsg("Scanning '%s'...\n", path);
    int32_t lines = 0;
    while (fgets(line, sizeof line, in.f)) {
      if (++lines % 1000 == 0) qmsg("Line %d...\r", lines);
    }
    blockStart_[blockCount_] = int32_t(total);
    blockSize_[blockCount_] = lines;
    qmsg("Block %d starts at %d and contains %d points\n", blockCount_, int32_t(total), lines);
    total += lines;
    qmsg("%d points, total sofar: %d points (%d million).\n", lines, int32_t(total),
         int32_t(total / 1000000));
    blockCount_++;
  }
  qmsg("All blocks files have %d points\n", int32_t(total));
  // Points are reached through 3 * i in 32 bits, which holds up to 715827882 points.
  if (total > INT32_MAX / 3 || !Allocate(int32_t(total))) {
    if (total > INT32_MAX / 3) qerr("Out of memory for all points");
    return false;
  }
  // A block file that grew since the count gives no more than was counted.
  for (int32_t k = 0; k < blockCount_; k++) {
    snprintf(path, sizeof path, "%s/xyz/block%06d.xyz", folder_.c_str(), k + 1);
    File in(path, "r");
    qmsg("Loading '%s'...\n", path);
    int32_t i = 0;
    while (in.f && i < blockSize_[k] && fgets(line, sizeof line, in.f)) {
      float *p = points_ + 3 * (blockStart_[k] + i);
      char *at = line;
      for (int c = 0; c < 3; c++) {
        char *end;
        // strtof leaves end just behind the number, where the next one is looked for: "1.5 2 3 77"
        // gives 1.5, 2 and 3, and the 77 is ignored.
        p[c] = strtof(at, &end);
        at = end;
      }
      if (++i % 100000 == 0) qmsg("Line %d...\r", i);
    }
    // Counted lines that can't be read any more become points at the origin, not uninitialised
    // memory.
    for (; i < blockSize_[k]; i++) memset(points_ + 3 * (blockStart_[k] + i), 0, 12);
    qmsg("\n");
  }
  qmsg("Saving RLD file...\n");
  const bool saved = SaveRLD("points.rld");
  Free();
  return saved;
}

// progressEvery is a divisor, so it can't be 0. Without points min stays 1e8 and max -1e8.
void RLidar::Bounds(int progressEvery, float *min, float *max) const {
  for (int c = 0; c < 3; c++) min[c] = 1e8f, max[c] = -1e8f;
  for (int32_t i = 0; i < pointCount_; i++) {
    if (i % progressEvery == 0) qmsg("Point %d...\r", i);
    for (int c = 0; c < 3; c++) {
      const float v = points_[3 * i + c];
      if (v < min[c]) min[c] = v;
      if (v > max[c]) max[c] = v;
    }
  }
}

// The centre is that of the bounding box, not the mean of the points: x from 100 to 300 gives 200,
// and the points then run from -100 to 100. They stay loaded in their moved place.
bool RLidar::RelocatePoints() {
  if (!RelocateRLD("points.rld")) return false;
  Print("Loaded");
  qmsg("Searching for min/max...\n");
  float lo[3], hi[3];
  Bounds(10000, lo, hi);
  const DVector3 min(lo[0], lo[1], lo[2]), max(hi[0], hi[1], hi[2]), centre = (min + max) * 0.5f;
  min.DbgPrint("min");
  max.DbgPrint("max");
  centre.DbgPrint("center");
  Move(-centre.x, -centre.y, -centre.z);
  qmsg("Saving relocated RLD file...\n");
  const bool saved = SaveRLD("points_relocated.rld");
  Print("relocated");
  return saved;
}

bool RLidar::LoadRelocated() {
  if (!RelocateRLD("points_relocated.rld")) return false;
  Print("Loaded");
  float lo[3], hi[3];
  Bounds(1000000, lo, hi);
  const DVector3 min(lo[0], lo[1], lo[2]), max(hi[0], hi[1], hi[2]);
  min.DbgPrint("min");
  max.DbgPrint("max");
  ((min + max) * 0.5f).DbgPrint("center");
  (max - min).DbgPrint("range");
  return true;
}

// (1, 2, 3) becomes (1, 3, -2). A second call doesn't undo it but gives (1, -2, -3).
void RLidar::SwapAxes() {
  for (int32_t i = 0; i < pointCount_; i++) {
    float *p = points_ + 3 * i;
    const float y = p[1];
    p[1] = p[2];
    p[2] = -y;
  }
  FreeBuffers();
}

void RLidar::Move(float dx, float dy, float dz) {
  for (int32_t i = 0; i < pointCount_; i++) {
    float *p = points_ + 3 * i;
    p[0] += dx, p[1] += dy, p[2] += dz;
  }
  FreeBuffers();
}

void RLidar::Print(const char *name) const {
  qmsg("RLidar [%s]\n", name);
  for (int32_t i = 0; i < pointCount_ && i < 10; i++)
    qmsg("Point %d: %f, %f, %f\n", i, points_[3 * i], points_[3 * i + 1], points_[3 * i + 2]);
}

// Points are drawn by block, so a cloud without a block table shows nothing. If the buffer can't
// be made, the next call tries again.
void RLidar::Paint() {
  if (pointCount_ <= 0) return;
  if (!vertexBuffer_) {
    if (glGenBuffersARB) glGenBuffersARB(1, &vertexBuffer_);
    if (!vertexBuffer_) {
      qwarn("RLidar:Paint(); can't generate VBO vertex buffer (%d points)", pointCount_);
      return;
    }
    vertices_ = new (std::nothrow) float[size_t(pointCount_) * 3];
    if (!vertices_) {
      qwarn("RLidar:Paint; out of memory for vertex data");
      FreeBuffers();
      return;
    }
    memcpy(vertices_, points_, size_t(pointCount_) * 12);
    vertexCount_ = pointCount_;
    glBindBufferARB(GL_ARRAY_BUFFER_ARB, vertexBuffer_);
    glBufferDataARB(GL_ARRAY_BUFFER_ARB, GLsizeiptrARB(size_t(vertexCount_) * 12), vertices_,
                    GL_STATIC_DRAW_ARB);
  }
  RTrackSetGLState(DPipe::LIGHTING, false);
  RTrackSetGLState(DPipe::TEXTURE_2D, false);
  RTrackSetGLState(DPipe::DEPTH_TEST, false);
  glPointSize(1);
  glBindBufferARB(GL_ARRAY_BUFFER_ARB, vertexBuffer_);
  glEnableClientState(GL_VERTEX_ARRAY);
  // With a buffer bound, the null pointer means offset 0 in it.
  glVertexPointer(3, GL_FLOAT, 0, nullptr);
  for (int32_t i = 0; i < blockCount_; i++) {
    // A block table kept from an earlier, larger set draws nothing beyond the points.
    if (int64_t(blockStart_[i]) + blockSize_[i] > vertexCount_) continue;
    glColor3fv(BLOCK_COLORS[i % 8]);
    glDrawArrays(GL_POINTS, blockStart_[i], blockSize_[i]);
  }
  glDisableClientState(GL_VERTEX_ARRAY);
  // Left bound, the buffer would make later client array pointers count as offsets into it.
  glBindBufferARB(GL_ARRAY_BUFFER_ARB, 0);
}
