// A model: up to 1000 materials and 200 geometry objects, read from and
// written to DOF files, with up to 10 detail levels of itself.
#pragma once

#include "kzm/gl/dobject.h"
#include "kzm/math/dbox.h"
#include "vendax/core/qstring.h"

#include <cstdint>

class DGeob;
class DMaterial;
class QArchive;
class QFile;

class DGeode : public DObject {
public:
  enum { FALSE_COLOR = 0x1, NO_MATERIALS = 0x2, LODS_NOT_OWNED = 0x4, MERGE_GEOBS = 0x8 };
  enum { MAX_MATERIAL = 1000, MAX_GEOB = 200, MAX_LOD = 10 };

  explicit DGeode(const char *name = nullptr);
  ~DGeode() override;
  DGeode(const DGeode &) = delete; // would share geometry arrays without references
  DGeode &operator=(const DGeode &) = delete;

  void PaintObject() override;

  const char *GetName() const { return name.GetCString(); }
  void SetName(const char *n) { name = n; }
  // The name the file was opened under (archive entries: "folder/name").
  const char *GetFileName() const;
  void SetFileName(const char *n) { fileName = n; }

  bool ImportDOF(QFile *f);
  bool ExportDOF(QFile *f) const;

  DMaterial *GetMaterial(int i) const { return materials[i]; }
  DMaterial *FindMaterial(const char *name) const;
  int FindMaterialIndex(const char *name) const; // 0 when none has it
  int GetMaterialCount() const { return materialCount; }
  void AddMaterial(DMaterial *m); // owned; false-free: callers keep within 1000
  // Slot edits for the optimisers: the caller owns what a slot held before.
  void SetMaterial(int i, DMaterial *m) { materials[i] = m; }
  void SetMaterialCount(int n) { materialCount = n; }
  DGeob *GetGeob(int i) const { return geobs[i]; }
  int GetGeobCount() const { return geobCount; }
  void AddGeob(DGeob *g); // owned

  void SetTexturePath(const char *folder) { texturePath = folder; }
  const char *GetTexturePath() const { return texturePath.GetCString(); }
  void FindTexturePath(const char *name, qstring &out) const;

  void GetBoundingBox(DBox &box);
  const float *GetCenter() const { return center; }
  void SetCenter(const float c[3]);

  void EnsureNormals();
  void EnsureTangents();
  // Every object of every detail level; angles in radians.
  void ScaleVertices(float x, float y, float z);
  void Translate(float x, float y, float z);
  void RotateY(float angle);
  void Rotate(float ax, float ay, float az);

  void HideGeobs(bool hide);
  void MarkGeobs(bool mark); // object mark 0x4 on every object of every level
  // Buffer objects for every object of every detail level.
  void EnableVBO();
  void ReleaseVBO();
  void SetFalseColor(bool on);
  bool IsFalseColor() const { return geodeFlags & FALSE_COLOR; }

  // Appends object j to object i when they can be joined.
  bool MergeGeobs(int i, int j);

  void Empty();

  uint32_t geodeFlags = 0;
  DGeode *lod[MAX_LOD] = {};
  int lodIndex = 0;
  float lodNear = 0, lodFar = 99999.0f;

private:
  bool importChunks(class DofReader &in);
  void mergeByMaterial();

  qstring name, fileName, texturePath;
  DMaterial *materials[MAX_MATERIAL] = {};
  int materialCount = 0;
  float center[3] = {0, 0, 0};
  DGeob *geobs[MAX_GEOB] = {};
  int geobCount = 0;
};

// Loads a model and its detail levels "%s_lod%d.dof" through the model
// manager; refs receives the references (10 slots).
bool kzmImportLODs(const char *fileName, QArchive *archive, const float *distances, float farDistance,
                   int *refs, bool withLods);
