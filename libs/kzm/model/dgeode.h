// A model that is placed and drawn: the DOF data (DGeodeData, kzm/dof) as a
// placed object, with up to 10 detail levels of itself. It holds only DGeobs
// and DMaterials: reading makes them, and the typed Add and Get below take
// and give them.
#pragma once

#include "kzm/dof/dgeodedata.h"
#include "kzm/gl/dobject.h"

class DGeob;
class DMaterial;
class QArchive;

class DGeode : public DObject, public DGeodeData {
public:
  enum { MAX_LOD = 10 };

  explicit DGeode(const char *name = nullptr);
  ~DGeode() override;

  void PaintObject() override;

  DMaterial *GetMaterial(int i) const;
  DMaterial *FindMaterial(const char *name) const;
  void AddMaterial(DMaterial *m); // owned; past 1000 it is deleted
  DGeob *GetGeob(int i) const;
  void AddGeob(DGeob *g); // owned; past 200 it is deleted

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

  // The objects and materials, and the detail levels unless LODS_NOT_OWNED.
  void Empty() override;

  DGeode *lod[MAX_LOD] = {};
  int lodIndex = 0;
  float lodNear = 0, lodFar = 99999.0f;

protected:
  DMaterialData *NewMaterial() override;
  DGeobData *NewGeob() override;
};

// Loads a model and its detail levels "%s_lod%d.dof" through the model
// manager; refs receives the references (10 slots).
bool kzmImportLODs(const char *fileName, QArchive *archive, const float *distances,
                   float farDistance, int *refs, bool withLods);
