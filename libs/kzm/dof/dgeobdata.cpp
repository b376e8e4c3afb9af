/*
 * Reads one indexed triangle mesh from a tagged binary record, writes it back in the same layout,
 * and offers checks and lookups on it. ImportDOF fills the arrays record by record; checkBursts
 * then tests the burst table, and Finish repairs indices, sets the box and derives missing normals
 * or tangents. The count in vertices rules the per-vertex arrays, and an empty optional array
 * means the mesh has none. Normals and colours are measured against the count read so far, so
 * ExportDOF writes VERT ahead of them. Tangents are not written but computed again from normals
 * and texture coordinates.
 */
#include "kzm/dof/dgeobdata.h"

#include "kzm/dof/dgeodedata.h"
#include "kzm/dof/dmaterialdata.h"
#include "kzm/dof/dofio.h"
#include "kzm/math/dvector3.h"
#include "vendax/core/log.h"
#include "vendax/core/qfile.h"

#include <algorithm>
#include <cmath>
#include <new>

DGeobData::DGeobData(DGeodeData *o) : owner_(o) {}

const char *DGeobData::ownerName() const { return owner_ ? owner_->GetName() : "<no_geode>"; }

// Growing fills the new elements with zeros, shrinking drops the tail. An absent optional array
// stays empty, since zeros would make it count as present. Indices are not touched, so after
// shrinking they may point past the end until Finish sets them to 0.
void DGeobData::SetVertexCount(int v) {
  vertices = v;
  positions.resize(size_t(v) * 3, 0.0f);
  if (!normals.empty()) normals.resize(size_t(v) * 3, 0.0f);
  if (!texCoords.empty()) texCoords.resize(size_t(v) * 2, 0.0f);
  if (!colors.empty()) colors.resize(size_t(v) * 3, 0.0f);
  if (!tangents.empty()) tangents.resize(size_t(v) * 4, 0.0f);
  if (!extraPositions.empty()) extraPositions.resize(size_t(v) * 3, 0.0f);
}

// --- Reading -------------------------------------------------------------------------

namespace {
// An array of count records of n floats, sized for at least minCount records.
bool readArray(DofReader &in, DFloatArray &a, int32_t count, int minCount, int n) {
  // The first resize leaves the floats uninitialised because ReadFloats overwrites them; the
  // second pads with zeros and never shrinks. With count 2, minCount 4 and n 3, six floats are
  // read and the array ends with twelve, the last six 0.
  a.clear();
  a.resize(size_t(count) * n);
  if (!in.ReadFloats(a.data(), long(count) * n)) return false;
  a.resize(size_t(std::max<int>(count, minCount)) * n, 0.0f);
  return true;
}
} // namespace

bool DGeobData::ImportDOF(DofReader &in, long limit) {
  positions.clear();
  indices.clear();
  normals.clear();
  texCoords.clear();
  colors.clear();
  tangents.clear();
  extraPositions.clear();
  vertices = 0;
  bursts = 0;
  flags = 0;

  uint32_t id;
  long end;
  if (!in.ReadId(&id) || !in.ReadLength(limit, &end)) return false;
  // A GOB0 record is stepped over in full but still reported as a failure, so the caller gets no
  // object from it.
  if (id == DofId("GOB0")) {
    in.Seek(end);
    return false;
  }
  try {
    for (;;) {
      if (in.Left(end) < 4) break; // no end mark: the record's length ends it
      if (!in.ReadId(&id)) return false;
      if (id == DofId("GEND")) break;
      long subEnd;
      if (!in.ReadLength(end, &subEnd)) return false;
      int32_t n;
      if (id == DofId("GHDR")) {
        int32_t ignored;
        if (!in.ReadInt(&ignored) || !in.ReadInt(&spare) || !in.ReadInt(&materialIndex))
          return false;
      } else if (id == DofId("INDI")) {
        if (!in.ReadCount(subEnd, 2, &n)) return false;
        if (n == 0) qwarn("Geode %s has empty index geob; better to remove it.", ownerName());
        // The range check waits for Finish, because the vertices may come after the indices.
        indices.resize(size_t(n));
        if (!in.ReadBytes(indices.data(), long(n) * 2)) return false;
        // The file holds the low byte first, so a big-endian machine swaps each index after the
        // raw read: 0x3412 becomes 0x1234.
        if constexpr (std::endian::native == std::endian::big)
          for (auto &i : indices) i = uint16_t(i << 8 | i >> 8);
      } else if (id == DofId("VERT")) {
        if (!in.ReadCount(subEnd, 12, &n)) return false;
        if (n == 0)
          qwarn("Geode %s has empty vertex (VERT) chunk; better to remove it.", ownerName());
        // A changed count means that arrays read earlier no longer match, so SetVertexCount
        // resizes them to n.
        int had = vertices;
        if (!readArray(in, positions, n, 0, 3)) return false;
        vertices = n;
        if (had != n) SetVertexCount(n);
      } else if (id == DofId("OVRT")) {
        if (!in.ReadCount(subEnd, 12, &n)) return false;
        if (!readArray(in, extraPositions, n, 0, 3)) return false;
        SetVertexCount(n);
      } else if (id == DofId("NORM") || id == DofId("VCOL")) {
        bool norm = id == DofId("NORM");
        if (!in.ReadCount(subEnd, 12, &n)) return false;
        // More entries than vertices is an error, fewer are padded with zeros. As vertices is 0
        // until VERT or OVRT has been read, a non-empty array placed before them fails here.
        if (n > vertices) {
          qwarn("Geode %s has more %s (%d) than vertices (%d)", ownerName(),
                norm ? "normals" : "vertex colors", n, vertices);
          return false;
        }
        DFloatArray &a = norm ? normals : colors;
        if (n == 0) {
          a.clear();
        } else {
          if (n < vertices)
            qwarn(norm ? "Geode %s doesn't have enough normals (%d, need %d)"
                       : "Geode %s doesn't have enough vertex colors (%d, need %d)",
                  ownerName(), n, vertices);
          if (!readArray(in, a, n, vertices, 3)) return false;
        }
      } else if (id == DofId("TVER")) {
        if (!in.ReadCount(subEnd, 8, &n)) return false;
        // Read by its own count; sized to the vertices when the object is finished.
        if (n == 0)
          texCoords.clear();
        else if (!readArray(in, texCoords, n, 0, 2))
          return false;
      } else if (id == DofId("BRST")) {
        if (!in.ReadCount(subEnd, 16, &n)) return false;
        // The four tables have room for MAX_BURST entries, so a larger count must be refused
        // before anything is stored.
        if (n > MAX_BURST) {
          qwarn("Geode %s has %d bursts in a geob but max=%d", ownerName(), n, int(MAX_BURST));
          return false;
        }
        bursts = n;
        // The file stores the tables one after the other, not burst by burst: first the starts,
        // then counts, material numbers and vertices per primitive.
        int32_t *tables[4] = {burstStart, burstCount, burstMtlID, burstVperP};
        for (int32_t *t : tables)
          for (int i = 0; i < n; i++)
            if (!in.ReadInt(&t[i])) return false;
      } else {
        qwarn("Skipping unknown geob chunk '%s' of length 0x%x (geode %s)", DofIdText(id),
              unsigned(subEnd - in.Tell()), ownerName());
      }
      // Payload and length may disagree: the length decides where the next one starts.
      if (!in.Seek(subEnd)) return false;
    }
    // Bursts are tested only now because BRST may come before the index list they refer to.
    if (!checkBursts()) return false;
    Finish();
  } catch (const std::bad_alloc &) {
    qwarn("DGeob:ImportDOF(%s); out of memory", ownerName());
    return false;
  }
  // Skips whatever lies between GEND and the end of the record, so the caller can read the next
  // one.
  return in.Seek(end);
}

bool DGeobData::checkBursts() const {
  long n = long(indices.size());
  for (int i = 0; i < bursts; i++) {
    int32_t vpp = burstVperP[i];
    // vpp is tested first because the divisions need it. Start and count are stored multiplied by
    // it: start 9, count 18 and vpp 3 mean first index 3 and 6 indices, so the list needs at least
    // 9.
    bool ok = vpp > 0 && burstStart[i] >= 0 && burstCount[i] >= 0 &&
              long(burstStart[i] / vpp) + long(burstCount[i] / vpp) <= n;
    if (!ok) {
      qwarn("Geode %s has a bad burst %d (start %d, count %d, %d vertices per primitive, %ld "
            "indices)",
            ownerName(), i, burstStart[i], burstCount[i], vpp, n);
      return false;
    }
  }
  return true;
}

// --- Writing -------------------------------------------------------------------------

bool DGeobData::ExportDOF(QFile *f) const {
  using namespace dofwrite;
  long gob = Begin(f, DofId("GOB1"));
  Chunk(f, DofId("GHDR"), 12);
  Int(f, 0); // run-time flags are not the file's business
  Int(f, spare);
  Int(f, materialIndex);
  int n = int(indices.size());
  // A record's length covers its count field as well: 4 bytes plus 2 per index, so 6 indices give
  // 16.
  Chunk(f, DofId("INDI"), 2 * n + 4);
  Int(f, n);
  if constexpr (std::endian::native == std::endian::little) {
    f->Write(indices.data(), n * 2);
  } else {
    for (uint16_t i : indices) f->WriteShort(int16_t(i));
  }
  int v = vertices;
  // Writes v entries whatever the array's size, so an array passed here must hold at least v * per
  // floats. Positions of 2 vertices give a length of 3 * 4 * 2 + 4 = 28.
  auto array = [&](const char(&id)[5], const DFloatArray &a, int per) {
    Chunk(f, DofId(id), per * 4 * v + 4);
    Int(f, v);
    Floats(f, a.data(), long(v) * per);
  };
  array("VERT", positions, 3);
  if (!texCoords.empty()) array("TVER", texCoords, 2);
  if (!normals.empty()) array("NORM", normals, 3);
  if (!colors.empty()) array("VCOL", colors, 3);
  Chunk(f, DofId("BRST"), 16 * bursts + 4);
  Int(f, bursts);
  for (const int32_t *t : {burstStart, burstCount, burstMtlID, burstVperP})
    for (int i = 0; i < bursts; i++) Int(f, t[i]);
  if (!extraPositions.empty()) array("OVRT", extraPositions, 3);
  Id(f, DofId("GEND"));
  End(f, gob);
  return true;
}

// --- Finishing -----------------------------------------------------------------------

void DGeobData::Finish() {
  // An index equal to vertices is already out of range: with 4 vertices, 3 is kept and 4 becomes
  // 0.
  for (size_t i = 0; i < indices.size(); i++) {
    if (indices[i] >= vertices) {
      qwarn("Geode %s has bad indices in geob (index[%d]=%d>%d vertices.", ownerName(), int(i),
            int(indices[i]), vertices);
      indices[i] = 0;
    }
  }
  if (!texCoords.empty()) texCoords.resize(size_t(vertices) * 2, 0.0f);
  if (!extraPositions.empty()) extraPositions.resize(size_t(vertices) * 3, 0.0f);
  GetBoundingBox(box_);
  radius_ = box_.GetRadius();
  center_[0] = (box_.min.x + box_.max.x) * 0.5f;
  center_[1] = (box_.min.y + box_.max.y) * 0.5f;
  center_[2] = (box_.min.z + box_.max.z) * 0.5f;
  if (texCoords.empty()) {
    qwarn("Geode %s has geobs without texcoords; generating fake values", ownerName());
    texCoords.assign(size_t(vertices) * 2, 0.0f);
  }
  // Missing normals are computed without tangents, which then wait for EnsureTangents.
  // CalcTangents may add split vertices, but these repeat existing positions, so the box set above
  // still holds.
  if (normals.empty())
    CalcNormals();
  else if (tangents.empty())
    CalcTangents();
}

void DGeobData::GetBoundingBox(DBox &b) const {
  if (vertices == 0) {
    b.Clear();
    return;
  }
  DVector3 lo(DBOX_START_MIN, DBOX_START_MIN, DBOX_START_MIN);
  DVector3 hi(DBOX_START_MAX, DBOX_START_MAX, DBOX_START_MAX);
  const float *p = positions.data();
  for (int i = 0; i < vertices; i++, p += 3) {
    lo.x = std::min(lo.x, p[0]);
    lo.y = std::min(lo.y, p[1]);
    lo.z = std::min(lo.z, p[2]);
    hi.x = std::max(hi.x, p[0]);
    hi.y = std::max(hi.y, p[1]);
    hi.z = std::max(hi.z, p[2]);
  }
  b.Set(lo, hi);
}

DMaterialData *DGeobData::GetMaterial(int burstMaterial) const {
  // With no materials the upper clamp bound would be -1, below the lower one, which std::clamp
  // does not allow. Otherwise index 5 with 3 materials picks number 2.
  if (!owner_ || owner_->GetMaterialCount() < 1) return nullptr;
  int i = std::clamp(materialIndex, 0, owner_->GetMaterialCount() - 1);
  DMaterialData *m = owner_->GetMaterial(i);
  if (m && m->GetSubMaterialCount() > 0)
    return m->GetSubMaterial(std::clamp(burstMaterial, 0, m->GetSubMaterialCount() - 1));
  return m;
}

// Takes value in the stored units, multiplied by the vertices per primitive. The first burst
// ending beyond it wins: with bursts 0..17 and 18..35, value 17 gives 0 and 18 gives 1. The start
// is not compared, so a value in a gap gives the next burst.
int DGeobData::FindBurst(int value) const {
  for (int i = 0; i < bursts; i++)
    if (burstStart[i] + burstCount[i] > value) return i;
  return -1;
}

void DGeobData::EnsureNormals() {
  if (normals.empty()) CalcNormals();
}

void DGeobData::EnsureTangents() {
  // CalcTangents returns at once without normals, so they have to come first.
  EnsureNormals();
  if (tangents.empty()) CalcTangents();
}

// --- Checks and edits ----------------------------------------------------------------

void DGeobData::FlipFaces(int burst) {
  if (burst < 0 || burst >= bursts) {
    qwarn("DGeob:FlipFaces(%d) NYI", burst);
    return;
  }
  // Both fields carry a factor of 3, so start / 3 is the first index and count / 9 the number of
  // triangles: 18 / 9 = 2. Swapping the last two corners reverses a triangle and keeps its first
  // vertex.
  int first = burstStart[burst] / 3, tris = burstCount[burst] / 9;
  qlogmsg("DGeob:FlipFaces(); i0=%d, n=%d", first, tris);
  for (int t = 0; t < tris; t++) {
    size_t i = size_t(first) + 3 * size_t(t);
    if (i + 2 >= indices.size()) break;
    qlogmsg("%d, %d, %d ->", indices[i], indices[i + 1], indices[i + 2]);
    std::swap(indices[i + 1], indices[i + 2]);
    qlogmsg(" %d, %d, %d", indices[i], indices[i + 1], indices[i + 2]);
  }
  ArraysChanged();
}

int DGeobData::CheckDegenerate() const {
  int count = 0;
  for (size_t t = 0; t + 2 < indices.size(); t += 3) {
    int a = indices[t], b = indices[t + 1], c = indices[t + 2];
    if (a == b || b == c || a == c) qwarn("Degenerate vertex by indices: %d/%d/%d", a, b, c);
    if (a >= vertices || b >= vertices || c >= vertices) continue;
    // Compares with corner a one axis at a time: a difference of at most 0.0001 on all three axes
    // counts as the same place.
    auto near = [&](int v) {
      for (int k = 0; k < 3; k++)
        if (std::fabs(positions[3 * size_t(v) + k] - positions[3 * size_t(a) + k]) > 0.0001f)
          return false;
      return true;
    };
    if (near(b) || near(c)) {
      qwarn("Degenerate vertex! index=%d, vertex=%p", int(t / 3),
            static_cast<const void *>(positions.data()));
      count++;
    }
  }
  if (count > 0) qwarn("CheckDegenerate() found %d degenerate tris", count);
  return count;
}

bool DGeobData::CheckIndices() const {
  for (uint16_t i : indices) {
    if (i < vertices) continue;
    qerr("DGeob (geode %s); index %d is out of vertex range 0..%d.", ownerName(), i, vertices);
    if (!normals.empty())
      qerr("DGeob (geode %s); index %d is out of normals range 0..%d.", ownerName(), i, vertices);
    if (!texCoords.empty())
      qerr("DGeob (geode %s); index %d is out of texCoord range 0..%d.", ownerName(), i, vertices);
    if (!colors.empty())
      qerr("DGeob (geode %s); index %d is out of vcolor range 0..%d.", ownerName(), i, vertices);
  }
  return true;
}
