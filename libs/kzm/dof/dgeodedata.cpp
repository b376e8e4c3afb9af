/*
 * Holds the materials and geometry objects of one model and moves them between memory and a DOF
 * file. ImportDOF empties the model, checks the header and lets importChunks read the records,
 * then merges objects if geodeFlags asks for it and ensures normals. The model owns what
 * AddMaterial and AddGeob receive, and Empty deletes it. Objects refer to materials by their place
 * in the list, so that order has to be kept. ReplaceDOFFile runs ExportDOF into memory first, so a
 * failed export leaves the file on disk alone.
 */
#include "kzm/dof/dgeodedata.h"

#include "kzm/dof/dgeobdata.h"
#include "kzm/dof/dmaterialdata.h"
#include "kzm/dof/dofio.h"
#include "vendax/core/log.h"
#include "vendax/core/osfiles.h"
#include "vendax/core/qfile.h"
#include "vendax/core/replacefile.h"

#include <cstdio>
#include <cstdlib>

#include <memory>
#include <new>

DGeodeData::DGeodeData(const char *n) { name_ = n ? n : ""; }

DGeodeData::~DGeodeData() { DGeodeData::Empty(); }

// Import creates its materials and objects through these two functions. Empty frees them with
// delete, so they must come from new.
DMaterialData *DGeodeData::NewMaterial() { return new DMaterialData; }
DGeobData *DGeodeData::NewGeob() { return new DGeobData(this); }

const char *DGeodeData::GetFileName() const {
  return fileName_.IsEmpty() ? name_.GetCString() : fileName_.GetCString();
}

void DGeodeData::Empty() {
  for (int i = 0; i < geobCount_; i++) {
    delete geobs_[i];
    geobs_[i] = nullptr;
  }
  for (int i = 0; i < materialCount_; i++) {
    delete materials_[i];
    materials_[i] = nullptr;
  }
  geobCount_ = materialCount_ = 0;
}

// Takes over m in either case: with the list full it is deleted at once, so the caller must not
// use it afterwards.
void DGeodeData::AddMaterial(DMaterialData *m) {
  if (materialCount_ < MAX_MATERIAL)
    materials_[materialCount_++] = m;
  else
    delete m;
}

void DGeodeData::AddGeob(DGeobData *g) {
  if (geobCount_ < MAX_GEOB)
    geobs_[geobCount_++] = g;
  else
    delete g;
}

DMaterialData *DGeodeData::FindMaterial(const char *n) const {
  for (int i = 0; i < materialCount_; i++)
    if (materials_[i]->name == n) return materials_[i];
  return nullptr;
}

// Returns 0 when nothing matches, the same as for a match on the first material; FindMaterial
// tells the two cases apart with nullptr.
int DGeodeData::FindMaterialIndex(const char *n) const {
  for (int i = 0; i < materialCount_; i++)
    if (materials_[i]->name == n) return i;
  return 0;
}

void DGeodeData::FindTexturePath(const char *n, qstring &out) const {
  if (texturePath_.IsNotEmpty()) {
    out = texturePath_;
    out += "/";
    out += n;
    if (QFileExists(out.GetCString())) return;
  }
  // Starts the path again from the images folder; if the file is not there either, the bare name
  // is returned without a check.
  out = "images/";
  out += n;
  if (QFileExists(out.GetCString())) return;
  out = n;
}

// --- Reading -------------------------------------------------------------------------

bool DGeodeData::ImportDOF(QFile *f) {
  Empty();
  incomplete_ = false;
  DofReader in(f);
  uint32_t id;
  int32_t len;
  if (!in.ReadId(&id) || id != DofId("DOF1")) return false;
  if (!in.ReadInt(&len)) return false;
  // Shorter than its header says: the file was cut, not written wrong.
  bool cut = long(len) > in.Left(in.Size());
  bool ok;
  try {
    ok = importChunks(in, cut);
  } catch (const std::bad_alloc &) {
    qwarn("DGeode:ImportDOF(%s); out of memory", GetName());
    ok = false;
  }
  // A file cut short keeps every record that ended before the cut, so a
  // damaged track still shows what it can; the mark keeps it from being
  // written back as if whole.
  incomplete_ = !ok && cut;
  if (incomplete_) {
    qwarn("DOF '%s' ends early; kept the %d materials and %d objects read before the end",
          GetFileName(), materialCount_, geobCount_);
    ok = true;
  }
  // In a file that is not cut, one bad record discards everything read so far.
  if (!ok) {
    Empty();
    return false;
  }
  if (geodeFlags & MERGE_GEOBS) mergeByMaterial();
  EnsureNormals();
  return true;
}

bool DGeodeData::importChunks(DofReader &in, bool cut) {
  uint32_t id;
  // Ends with true at EDOF or an empty id. Running out of data gives false, which ImportDOF turns
  // into success if the header had already shown the file to be cut.
  for (;;) {
    if (!in.ReadId(&id)) return false;
    if (id == DofId("EDOF")) return true;
    if (id == 0) {
      qwarn("Empty chunk id in geode '%s'; probably an old ZModeler buggy export; use ormund to "
            "correct.",
            GetName());
      return true;
    }
    long end;
    if (!in.ReadLength(in.Size(), &end)) {
      if (!cut) {
        qwarn("Geode '%s': chunk '%s' has a bad length", GetName(), DofIdText(id));
        return false;
      }
      end = in.Size(); // cut short: its records are read up to the cut
    }
    if (id == DofId("MATS")) {
      int32_t n = 0;
      if (!in.ReadCount(end, 8, &n) && !cut) return false;
      // Too many materials fail the import, whereas surplus objects are skipped further down.
      if (n > MAX_MATERIAL) {
        qwarn("Geode '%s' contains %d materials but max=%d", GetName(), n, int(MAX_MATERIAL));
        return false;
      }
      for (int i = 0; i < n; i++) {
        // m owns the material until AddMaterial takes it, so an early return frees it.
        std::unique_ptr<DMaterialData> m(NewMaterial());
        if (!m->ImportDOF(in, end, this)) {
          // Cut inside a material: what it has read is still a material,
          // and the objects' material numbers stay where they were.
          if (cut) AddMaterial(m.release());
          return false;
        }
        AddMaterial(m.release());
      }
    } else if (id == DofId("GEOB")) {
      int32_t n = 0;
      if (!in.ReadCount(end, 8, &n) && !cut) return false;
      int take = n;
      if (n > MAX_GEOB) {
        qwarn("Geode contains %d geobs but max=%d", n, int(MAX_GEOB));
        take = MAX_GEOB;
      }
      for (int i = 0; i < take; i++) {
        std::unique_ptr<DGeobData> g(NewGeob());
        // On failure g frees the half-read object, so a cut file keeps only finished objects,
        // unlike the materials above.
        if (!g->ImportDOF(in, end)) return false;
        AddGeob(g.release());
      }
      // Records beyond the limit are passed over one by one.
      for (int i = take; i < n && in.Left(end) >= 8; i++) {
        long recEnd;
        if (!in.ReadId(&id) || !in.ReadLength(end, &recEnd)) return false;
        qwarn("Skipping unknown geode chunk '%s' of length 0x%x (in %s)", DofIdText(id),
              unsigned(recEnd - in.Tell()), GetName());
        in.Seek(recEnd);
      }
    } else {
      qwarn("Skipping unknown geode chunk '%s' of length 0x%x (in %s)", DofIdText(id),
            unsigned(end - in.Tell()), GetName());
    }
    // Goes to the end given by the length, however much was read; for an unknown chunk this is the
    // whole skip.
    if (!in.Seek(end)) return false;
  }
}

void DGeodeData::EnsureNormals() {
  for (int i = 0; i < geobCount_; i++) geobs_[i]->EnsureNormals();
}

void DGeodeData::EnsureTangents() {
  for (int i = 0; i < geobCount_; i++) geobs_[i]->EnsureTangents();
}

// --- Writing -------------------------------------------------------------------------

bool DGeodeData::ExportDOF(QFile *f) const {
  using namespace dofwrite;
  // Sections nest: each End gets the value of its own Begin, inner ones first. A failing material
  // or object returns with sections still open, so the output is then incomplete.
  long dof = Begin(f, DofId("DOF1"));
  long mats = Begin(f, DofId("MATS"));
  Int(f, materialCount_);
  for (int i = 0; i < materialCount_; i++)
    if (!materials_[i]->ExportDOF(f)) return false;
  End(f, mats);
  long geob = Begin(f, DofId("GEOB"));
  Int(f, geobCount_);
  for (int i = 0; i < geobCount_; i++)
    if (!geobs_[i]->ExportDOF(f)) return false;
  End(f, geob);
  Id(f, DofId("EDOF"));
  End(f, dof);
  return true;
}

// --- Boxes -------------------------------------------------------------------------

void DGeodeData::GetBoundingBox(DBox &b) {
  // Measures the objects anew and also moves center_, so a value given to SetCenter lasts until
  // the next call of this.
  DVector3 lo(DBOX_START_MIN, DBOX_START_MIN, DBOX_START_MIN);
  DVector3 hi(DBOX_START_MAX, DBOX_START_MAX, DBOX_START_MAX);
  b.Set(lo, hi);
  for (int i = 0; i < geobCount_; i++) {
    DBox gb;
    geobs_[i]->GetBoundingBox(gb);
    b.Union(gb);
  }
  center_[0] = (b.min.x + b.max.x) * 0.5f;
  center_[1] = (b.min.y + b.max.y) * 0.5f;
  center_[2] = (b.min.z + b.max.z) * 0.5f;
}

void DGeodeData::SetCenter(const float c[3]) {
  center_[0] = c[0];
  center_[1] = c[1];
  center_[2] = c[2];
}

// --- Merging -------------------------------------------------------------------------

bool DGeodeData::MergeGeobs(int i, int j) {
  if (i == j || i < 0 || j < 0 || i >= geobCount_ || j >= geobCount_) return false;
  DGeobData *a = geobs_[i], *b = geobs_[j];
  // All tests come before the first change, so false leaves both objects as they were. The limit
  // of 65000 keeps the shifted indices within 16 bits.
  if (a->vertices + b->vertices > 65000) return false;
  if (a->indices.empty() || a->positions.empty() || a->texCoords.empty()) return false;
  if (a->extraPositions.empty() != b->extraPositions.empty() ||
      a->HasNormals() != b->HasNormals() || a->HasColors() != b->HasColors())
    return false;
  int offset = a->vertices;
  // The vertices of b go behind those of a: with 4 vertices in a, index 2 of b becomes 6.
  for (uint16_t k : b->indices) a->indices.push_back(uint16_t(k + offset));
  auto join = [&](DFloatArray &x, const DFloatArray &y, int per) {
    if (x.empty() && y.empty()) return;
    // Both parts are brought to their exact length, so the entries of b start at vertex offset; a
    // missing side becomes zeros. With offset 4, 3 vertices in b and per 2, x ends with 8 + 6 = 14
    // floats.
    x.resize(size_t(offset) * per, 0.0f);
    DFloatArray tail = y;
    tail.resize(size_t(b->vertices) * per, 0.0f);
    x.insert(x.end(), tail.begin(), tail.end());
  };
  join(a->positions, b->positions, 3);
  join(a->extraPositions, b->extraPositions, 3);
  join(a->normals, b->normals, 3);
  join(a->colors, b->colors, 3);
  join(a->texCoords, b->texCoords, 2);
  // Must be raised before Finish, which would otherwise set the appended indices to 0. With the
  // tangents cleared, Finish computes them again when there are normals.
  a->vertices = offset + b->vertices;
  a->tangents.clear();
  a->Finish();
  delete b;
  for (int k = j; k + 1 < geobCount_; k++) geobs_[k] = geobs_[k + 1];
  geobs_[--geobCount_] = nullptr;
  return true;
}

void DGeodeData::mergeByMaterial() {
  for (int i = 0; i < geobCount_; i++) {
    int j = i + 1;
    while (j < geobCount_) {
      // After a merge the next object has moved into place j, so j stays. Objects with materials
      // 0, 1, 0 end as two, with 0 and 1.
      if (geobs_[i]->materialIndex == geobs_[j]->materialIndex && MergeGeobs(i, j)) continue;
      j++;
    }
  }
}

bool DGeodeData::ReplaceDOFFile(const char *path) const {
  char *data = nullptr;
  size_t size = 0;
  FILE *mem = open_memstream(&data, &size);
  if (!mem) return false;
  bool ok;
  {
    // f has its own block so that it is gone before data and size are used, as open_memstream
    // brings them up to date only on a flush or close. The buffer comes from malloc, hence the
    // free below.
    QFile f(path, mem, QFile::WRITE);
    ok = ExportDOF(&f);
  }
  ok = ok && QReplaceFileContents(path, data, size);
  free(data);
  return ok;
}
