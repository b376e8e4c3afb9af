/*
 * Makes Newton collisions, holds one at a time, and stores triangle trees in files. Each create
 * method passes its result to Hold, which releases the shape held before. A tree is built in the
 * order CreateTree, BeginTreeBuild, AddFace for the faces, EndTreeBuild; only then does SaveTree
 * accept it. LoadTree replaces that whole sequence with a read from a file. Newton produces and
 * consumes the tree data through the two block callbacks below.
 */
#include "vaska/rigid/pnewtongeom.h"

#include "platform/newton/newton.h"
#include "vaska/rigid/pnewtonworld.h"
#include "vendax/core/byteorder.h"
#include "vendax/core/log.h"
#include "vendax/core/replacefile.h"
#include "vendax/core/stream.h"

#include <cstdio>
#include <cerrno>
#include <cstring>
#include <unistd.h>
#include <vector>

namespace {

constexpr uint32_t TREE_MAJOR = 2, TREE_MINOR = 34, TREE_OLD_MINOR = 29;

// Newton calls this repeatedly while serializing; each block is appended to the vector passed as
// user data, so the file image grows in order.
void WriteBlock(void *user, const void *buffer, int size) {
  auto *bytes = static_cast<std::vector<uint8_t> *>(user);
  if (size <= 0) return;
  size_t at = bytes->size();
  bytes->resize(at + size_t(size));
  memcpy(bytes->data() + at, buffer, size_t(size));
}

int ReadBlock(void *user, void *buffer, int size) {
  // The block is read as one item of the full size, so a short read counts as failure; an empty
  // block succeeds without touching the file.
  return size <= 0 || fread(buffer, size_t(size), 1, static_cast<FILE *>(user)) == 1;
}

} // namespace

PNewtonGeom::PNewtonGeom(PNewtonWorld *world) : world_(world) {}

PNewtonGeom::~PNewtonGeom() {
  if (collision_) NewtonReleaseCollision(world_->GetNewtonWorld(), collision_);
  collision_ = nullptr;
}

NewtonCollision *PNewtonGeom::Hold(NewtonCollision *collision) {
  // The comparison keeps a collision that is handed in again from being released and then stored.
  // A null argument still releases the old shape and leaves the geom empty.
  if (collision_ && collision_ != collision)
    NewtonReleaseCollision(world_->GetNewtonWorld(), collision_);
  collision_ = collision;
  return collision_;
}

NewtonCollision *PNewtonGeom::CreateNull() {
  return Hold(NewtonCreateNull(world_->GetNewtonWorld()));
}

NewtonCollision *PNewtonGeom::CreateBox(float sx, float sy, float sz, const float *offsetMatrix) {
  qmsg("PNG:CreateBox()\n");
  return Hold(NewtonCreateBox(world_->GetNewtonWorld(), sx, sy, sz, 0, offsetMatrix));
}

NewtonCollision *PNewtonGeom::CreateSphere(float rx, float ry, float rz,
                                           const float *offsetMatrix) {
  return Hold(NewtonCreateSphere(world_->GetNewtonWorld(), rx, ry, rz, 0, offsetMatrix));
}

NewtonCollision *PNewtonGeom::CreateConvexHull(int count, const float *vertices, int strideBytes,
                                               const float *offsetMatrix) {
  NewtonCollision *c = NewtonCreateConvexHull(world_->GetNewtonWorld(), count, vertices,
                                              strideBytes, 0.002f, 0, offsetMatrix);
  // A refused hull is logged and then held as null, so the former shape is gone after a failure
  // too.
  if (!c) qwarn("PNewtonGeom:CreateConvexHull() failed to create geom");
  return Hold(c);
}

void PNewtonGeom::CalcInertiaMatrix(DVector3 &inertia) const {
  float i[3], origin[3];
  NewtonConvexCollisionCalculateInertialMatrix(collision_, i, origin);
  inertia.Set(i[0], i[1], i[2]);
}

NewtonCollision *PNewtonGeom::CreateTree() {
  // A new tree has no faces yet, so the flag from an earlier tree must go or SaveTree would accept
  // an unfinished one.
  flags_ &= ~TREE_COMPLETE;
  return Hold(NewtonCreateTreeCollision(world_->GetNewtonWorld(), 0));
}

void PNewtonGeom::BeginTreeBuild() { NewtonTreeCollisionBeginBuild(collision_); }

void PNewtonGeom::AddFace(int vertexCount, const float *vertices, int strideBytes,
                          int faceAttribute) {
  NewtonTreeCollisionAddFace(collision_, vertexCount, vertices, strideBytes, faceAttribute);
}

void PNewtonGeom::EndTreeBuild(bool optimize) {
  qmsg("PNewtonGeom:EndTreeBuild(optimize=%d)", optimize ? 1 : 0);
  NewtonTreeCollisionEndBuild(collision_, optimize ? 1 : 0);
  flags_ |= TREE_COMPLETE;
}

bool PNewtonGeom::SaveTree(const char *path) {
  if (!(flags_ & TREE_COMPLETE) || !collision_) {
    qwarn("PNewtonGeom:SaveTree(%s); no finished tree to save", path);
    return false;
  }
  uint8_t header[16];
  memcpy(header, "NTRE", 4);
  QPutLE32(header + 4, TREE_MAJOR);
  QPutLE32(header + 8, TREE_MINOR);
  memcpy(header + 12, "DATA", 4);
  std::vector<uint8_t> bytes;
  // The header goes through the same callback as the tree, which puts it in bytes 0 to 15 with the
  // serialized data directly behind it.
  WriteBlock(&bytes, header, sizeof header);
  NewtonCollisionSerialize(world_->GetNewtonWorld(), collision_, WriteBlock, &bytes);
  // The file is replaced whole: a full disk or a kill never leaves a cut
  // tree that looks like a cache, and an older cache survives a failure.
  QReplaceFile file(path);
  if (file.InPlace()) {
    if (QReplaceFileContents(path, bytes.data(), bytes.size())) return true;
    qwarn("PNewtonGeom:SaveTree(%s); write failed", path);
    return false;
  }
  int fd = file.Open();
  if (fd < 0) {
    qwarn("PNewtonGeom:SaveTree(%s); can't open file", path);
    return false;
  }
  const uint8_t *p = bytes.data();
  size_t left = bytes.size();
  // write may take only part of the data, so the loop moves on by what was accepted and retries
  // when a signal interrupts it. Bytes left over mean failure, and Commit is then not reached.
  while (left > 0) {
    ssize_t n = write(fd, p, left);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    p += n;
    left -= size_t(n);
  }
  if (left > 0 || !file.Commit()) {
    qwarn("PNewtonGeom:SaveTree(%s); write failed", path);
    return false;
  }
  return true;
}

bool PNewtonGeom::LoadTree(const char *path) {
  FILE *fp = qfopen(path, "rb");
  if (!fp) {
    qwarn("PNewtonGeom:LoadTree(%s); can't open file", path);
    return false;
  }
  uint8_t header[16];
  size_t got = fread(header, 1, sizeof header, fp);
  // The length test comes first, so that memcmp sees only bytes that were really read.
  if (got < 4 || memcmp(header, "NTRE", 4) != 0) {
    qfclose(fp);
    qwarn("PNewtonGeom:LoadTree; '%s' has a bad file format (header is not NTRE)", path);
    return false;
  }
  // Fields beyond the end of a short file count as 0 and fail the version test: a 10-byte file has
  // a major number from bytes 4 to 7, but its minor becomes 0.
  uint32_t major = got >= 8 ? QGetLE32(header + 4) : 0,
           minor = got >= 12 ? QGetLE32(header + 8) : 0;
  if (major == TREE_MAJOR && minor == TREE_OLD_MINOR) {
    qmsg("Loading Newton v2.29 geom tree '%s'; compatible with v2.34", path);
  } else if (major != TREE_MAJOR || minor != TREE_MINOR) {
    qfclose(fp);
    qwarn("PNewtonGeom:LoadTree; '%s' was generated by a different Newton version. File: %d.%d "
          "VelkorNewton: %d.%d. Load fails.",
          path, int(major), int(minor), int(TREE_MAJOR), int(TREE_MINOR));
    return false;
  }
  if (got < 16 || memcmp(header + 12, "DATA", 4) != 0) {
    qfclose(fp);
    qwarn("PNewtonGeom:LoadTree; '%s' has a bad file format (no DATA chunk found)", path);
    return false;
  }
  if (collision_) qwarn("PNewtonGeom:LoadTree(%s); note that a geom was already created", path);
  NewtonCollision *tree =
      NewtonCreateCollisionFromSerialization(world_->GetNewtonWorld(), ReadBlock, fp);
  // The tree runs to the end of the file; anything after it is damage too.
  bool whole = tree && fgetc(fp) == EOF;
  qfclose(fp);
  if (!whole) {
    if (tree) NewtonReleaseCollision(world_->GetNewtonWorld(), tree);
    qwarn("PNewtonGeom:LoadTree; '%s' holds a damaged or foreign collision tree. Load fails.",
          path);
    return false;
  }
  // The new tree replaces the held shape only after all checks, so a failed load leaves the former
  // shape and flags as they were.
  Hold(tree);
  flags_ |= TREE_COMPLETE;
  return true;
}
