// How the bursts of a model look, as a DOF file holds it: colours, up to 10
// texture names, blend mode, UV values and sub-materials. The model library's
// DMaterial adds the textures themselves, the linked shader and drawing; it
// takes part in reading through the protected hooks.
#pragma once

#include "vendax/core/qcolor.h"
#include "vendax/core/qstring.h"

#include <cstdint>

class DGeodeData;
class DofReader;
class QFile;

// Letters and digits kept, spaces and underscores as '_', cut at the first
// '.', lower case. The text lives until the next call.
const char *kzmCleanName(const char *name);

class DMaterialData {
public:
  enum {
    KEEP_TEXTURING = 0x1,
    KEEP_COLORS = 0x2,
    KEEP_BLENDING = 0x4,
    FLAT_COLOR = 0x8,
    TRANSPARENT = 0x10,
    USED = 0x20,
  };
  enum { MAX_TEXTURE = 10, MAX_SUBMATERIAL = 1000, MAX_DEPTH = 32 };

  DMaterialData() = default;
  virtual ~DMaterialData();
  DMaterialData(const DMaterialData &) = delete;
  DMaterialData &operator=(const DMaterialData &) = delete;

  // One MAT0 record. False on a record that can't be held (counts, lengths).
  bool ImportDOF(DofReader &in, long limit, DGeodeData *geode, int depth = 0);
  bool ExportDOF(QFile *f) const;

  int GetTextureCount() const { return textureCount_; }
  const char *GetTextureName(int i) const { return textureNames_[i].GetCString(); }

  DMaterialData *GetSubMaterial(int i) const { return subMaterials_[i]; }
  int GetSubMaterialCount() const { return subMaterialCount_; }
  bool AddSubMaterial(DMaterialData *m); // owned
  // Gives sub-material i to the caller, leaving its slot empty.
  DMaterialData *TakeSubMaterial(int i);
  void ClearSubMaterials(); // deletes those left

  const char *GetName() const { return name.GetCString(); }
  void SetName(const char *n) { name = n; }
  bool IsTransparent() const { return flags & TRANSPARENT; }
  bool IsFlatColored() const { return flags & FLAT_COLOR; }
  void SetTransparent(bool on) {
    flags = on ? flags | TRANSPARENT : flags & ~uint32_t(TRANSPARENT);
  }

  qstring name, className;
  uint32_t flags = 0;
  int32_t creationFlags = 0;
  QColor color{0, 0, 0, 255};
  float ambient[4] = {0.2f, 0.2f, 0.2f, 0.2f};
  float diffuse[4] = {0.8f, 0.8f, 0.8f, 1.0f};
  float specular[4] = {0, 0, 0, 1};
  float emission[4] = {0, 0, 0, 1};
  float shininess = 0;
  float transparency = 0;
  int32_t blendMode = 0;
  float uv[7] = {0, 0, 1, 1, 0, 0, 0};

protected:
  // Reading hooks. Sub-materials are made by NewMaterial. After MHDR,
  // HeaderRead may link a shader (of the file at fileName); with one
  // (UsesShader) the MTEX names are read and dropped. Each kept name goes
  // into slot textureCount and TextureRead sees it (lower-cased) before the
  // count moves on; TexturesCleared comes when a second MTEX replaces the
  // first.
  virtual DMaterialData *NewMaterial();
  virtual void HeaderRead(const char *fileName);
  virtual bool UsesShader() const;
  virtual void TextureRead(const char *lowerName, DGeodeData *geode);
  virtual void TexturesCleared();

  // As read from the file: written back unchanged whatever was loaded.
  qstring textureNames_[MAX_TEXTURE];
  int textureCount_ = 0;
  DMaterialData *subMaterials_[MAX_SUBMATERIAL] = {};
  int subMaterialCount_ = 0;

private:
  void complete(const char *fileName);
};
