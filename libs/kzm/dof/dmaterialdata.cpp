/*
 * Reads one material record, with its nested sub-materials, from a DOF file and writes it back in
 * the same chunk form. ImportDOF walks the chunks and fills the fields as each arrives, recursing
 * into a NewMaterial object for each sub-material. The virtual hooks run during that walk, so what
 * they see depends on the chunks read before them. A material owns its sub-materials until
 * TakeSubMaterial hands one out.
 */
#include "kzm/dof/dmaterialdata.h"

#include "kzm/dof/dgeodedata.h"
#include "kzm/dof/dofio.h"
#include "vendax/core/log.h"
#include "vendax/core/qfile.h"

#include <cctype>
#include <cstring>
#include <memory>
#include <string>

namespace {
bool alphaWarned = false;

// The part after the last '/'.
const char *LastComponent(const char *path) {
  const char *slash = strrchr(path, '/');
  return slash ? slash + 1 : path;
}
} // namespace

// "Car-Body 01.png" gives "carbody_01"; null gives an empty name. The result is built in s before
// out is assigned, so n may point into the text of the previous call.
const char *kzmCleanName(const char *n) {
  static qstring out;
  std::string s;
  for (const char *p = n ? n : ""; *p && *p != '.'; p++) {
    unsigned char c = static_cast<unsigned char>(*p);
    if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9'))
      s += char(tolower(c));
    else if (c == ' ' || c == '_')
      s += '_';
  }
  out = s.c_str();
  return out.GetCString();
}

DMaterialData::~DMaterialData() {
  for (int i = 0; i < subMaterialCount_; i++) delete subMaterials_[i];
}

DMaterialData *DMaterialData::NewMaterial() { return new DMaterialData; }
void DMaterialData::HeaderRead(const char *) {}
bool DMaterialData::UsesShader() const { return false; }
void DMaterialData::TextureRead(const char *, DGeodeData *) {}
void DMaterialData::TexturesCleared() {}

// When the list is full, m is not stored and stays the caller's.
bool DMaterialData::AddSubMaterial(DMaterialData *m) {
  if (subMaterialCount_ >= MAX_SUBMATERIAL) return false;
  subMaterials_[subMaterialCount_++] = m;
  return true;
}

// The count does not shrink, so later indices stay valid and GetSubMaterial returns null for this
// slot. ClearSubMaterials and the destructor still pass over it, as deleting null does nothing.
DMaterialData *DMaterialData::TakeSubMaterial(int i) {
  if (i < 0 || i >= subMaterialCount_) return nullptr;
  DMaterialData *m = subMaterials_[i];
  subMaterials_[i] = nullptr;
  return m;
}

void DMaterialData::ClearSubMaterials() {
  for (int i = 0; i < subMaterialCount_; i++) {
    delete subMaterials_[i];
    subMaterials_[i] = nullptr;
  }
  subMaterialCount_ = 0;
}

// --- Reading -------------------------------------------------------------------------

bool DMaterialData::ImportDOF(DofReader &in, long limit, DGeodeData *geode, int depth) {
  // Bounds the recursion a file can cause: depth 32 is still read, 33 fails, and the failure
  // travels up through every enclosing ImportDOF.
  if (depth > MAX_DEPTH) {
    qwarn("DMaterial:ImportDOF(); sub-materials nested deeper than %d", int(MAX_DEPTH));
    return false;
  }
  uint32_t id;
  long end;
  if (!in.ReadId(&id) || !in.ReadLength(limit, &end)) return false;
  // A record without MCFL ends up with 0 here, while other fields without a chunk keep their
  // earlier values.
  creationFlags = 0;
  const char *fileName = geode ? geode->GetFileName() : "";
  while (in.Left(end) >= 4) {
    if (!in.ReadId(&id)) return false;
    if (id == DofId("MEND")) break;
    long subEnd;
    if (!in.ReadLength(end, &subEnd)) return false;
    if (id == DofId("MCOL")) {
      float c[17];
      if (!in.ReadFloats(c, 17)) return false;
      memcpy(ambient, c, 16);
      memcpy(diffuse, c + 4, 16);
      memcpy(specular, c + 8, 16);
      memcpy(emission, c + 12, 16);
      shininess = c[16];
      // One zero alpha resets all four: alphas of 1, 0.5, 1 and 0 all become 1, so the 0.5 is lost
      // too.
      if (ambient[3] == 0 || diffuse[3] == 0 || specular[3] == 0 || emission[3] == 0) {
        ambient[3] = diffuse[3] = specular[3] = emission[3] = 1.0f;
        if (!alphaWarned) {
          qwarn("DOF '%s' contains alpha=0 for certain colors, which may make objects transparent!",
                fileName);
          qwarn("This warning will only be issued once.");
          alphaWarned = true;
        }
      }
    } else if (id == DofId("MHDR")) {
      qstring n;
      if (!in.ReadString(subEnd, n) || !in.ReadString(subEnd, className)) return false;
      name = kzmCleanName(n.GetCString());
      HeaderRead(fileName);
    } else if (id == DofId("MTRA")) {
      if (!in.ReadFloats(&transparency, 1) || !in.ReadInt(&blendMode)) return false;
      // ExportDOF does not write flags; reading derives this one from blendMode. A blendMode of 0
      // leaves a flag that is already set.
      if (blendMode != 0) flags |= TRANSPARENT;
    } else if (id == DofId("MCFL")) {
      if (!in.ReadInt(&creationFlags)) return false;
    } else if (id == DofId("MUVW")) {
      if (!in.ReadFloats(uv, 7)) return false;
    } else if (id == DofId("MTEX")) {
      int32_t n;
      if (!in.ReadCount(subEnd, 2, &n)) return false;
      // A second texture list replaces the first: its slots must not keep
      // what was made for the first.
      TexturesCleared();
      textureCount_ = 0;
      for (int i = 0; i < n; i++) {
        qstring t;
        if (!in.ReadString(subEnd, t)) return false;
        // Beyond 10 the names are read and ignored; with a shader they are dropped.
        if (UsesShader() || i >= MAX_TEXTURE) continue;
        int slot = textureCount_;
        textureNames_[slot] = t;
        // The lower-case copy serves the hook and the fallback name; textureNames_ keeps the
        // file's spelling for ExportDOF.
        qstring lower = t;
        lower.ToLower();
        // An unnamed material takes the name of its first texture.
        if (name.IsEmpty() && slot == 0) name = kzmCleanName(LastComponent(lower.GetCString()));
        TextureRead(lower.GetCString(), geode);
        // An override of TextureRead may have advanced the count itself; stepping again would
        // leave a gap.
        if (textureCount_ == slot) textureCount_++; // the name stays for writing back
      }
    } else if (id == DofId("MSUB")) {
      int32_t n;
      if (!in.ReadCount(subEnd, 8, &n)) return false;
      if (n > MAX_SUBMATERIAL) {
        qwarn("DMaterial:ImportDOF(); %d sub-materials but max=%d", n, int(MAX_SUBMATERIAL));
        return false;
      }
      for (int i = 0; i < n; i++) {
        // Held here so that a failed read frees the partial sub-material; those already added go
        // with their parent.
        std::unique_ptr<DMaterialData> m(NewMaterial());
        if (!m->ImportDOF(in, subEnd, geode, depth + 1)) return false;
        AddSubMaterial(m.release());
      }
    } else {
      qmsg("Unknown chunk '%s'", DofIdText(id));
    }
    // Skips whatever the branch left unread, which is how unknown chunks are passed over.
    if (!in.Seek(subEnd)) return false;
  }
  complete(fileName);
  return in.Seek(end);
}

void DMaterialData::complete(const char *fileName) {
  if (UsesShader()) return;
  qwarn("No shader found for material '%s' in '%s' (default '%s')", name.GetCString(), fileName,
        textureCount_ > 0 ? textureNames_[0].GetCString() : "<no texture>");
  // Replaces even a name read from MHDR.
  if (textureCount_ == 0 && subMaterialCount_ > 0) name = "multisub";
}

// --- Writing -------------------------------------------------------------------------

bool DMaterialData::ExportDOF(QFile *f) const {
  using namespace dofwrite;
  long mat = Begin(f, DofId("MAT0"));
  // MHDR precedes MTEX because HeaderRead may link the shader that decides whether texture names
  // are kept.
  long hdr = Begin(f, DofId("MHDR"));
  if (!String(f, name) || !String(f, className)) return false;
  End(f, hdr);
  // 17 floats of 4 bytes make 68, matching the 17 that ImportDOF reads.
  Chunk(f, DofId("MCOL"), 68);
  Floats(f, ambient, 4);
  Floats(f, diffuse, 4);
  Floats(f, specular, 4);
  Floats(f, emission, 4);
  Floats(f, &shininess, 1);
  Chunk(f, DofId("MUVW"), 28);
  Floats(f, uv, 7);
  Chunk(f, DofId("MTRA"), 8);
  Floats(f, &transparency, 1);
  Int(f, blendMode);
  Chunk(f, DofId("MCFL"), 4);
  Int(f, creationFlags);
  long tex = Begin(f, DofId("MTEX"));
  Int(f, textureCount_);
  for (int i = 0; i < textureCount_; i++)
    if (!String(f, textureNames_[i])) return false;
  End(f, tex);
  long sub = Begin(f, DofId("MSUB"));
  Int(f, subMaterialCount_);
  for (int i = 0; i < subMaterialCount_; i++)
    if (!subMaterials_[i]->ExportDOF(f)) return false;
  End(f, sub);
  // Has no length after it: ImportDOF stops at this id before reading one.
  Id(f, DofId("MEND"));
  End(f, mat);
  return true;
}
