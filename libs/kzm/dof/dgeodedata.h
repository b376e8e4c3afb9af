// A model as a DOF file holds it: up to 1000 materials and 200 geometry
// objects, read from and written to DOF files. The model library's DGeode
// adds placing, drawing and detail levels; while reading, it makes its own
// kinds of materials and objects through NewMaterial and NewGeob.
#pragma once

#include "kzm/math/dbox.h"
#include "vendax/core/qstring.h"

#include <cstdint>

class DGeobData;
class DMaterialData;
class DofReader;
class QFile;

class DGeodeData {
public:
  enum { FALSE_COLOR = 0x1, NO_MATERIALS = 0x2, LODS_NOT_OWNED = 0x4, MERGE_GEOBS = 0x8 };
  enum { MAX_MATERIAL = 1000, MAX_GEOB = 200 };

  explicit DGeodeData(const char *name = nullptr);
  virtual ~DGeodeData();
  DGeodeData(const DGeodeData &) = delete; // would share geometry arrays without references
  DGeodeData &operator=(const DGeodeData &) = delete;

  const char *GetName() const { return name_.GetCString(); }
  void SetName(const char *n) { name_ = n; }
  // The name the file was opened under (archive entries: "folder/name").
  const char *GetFileName() const;
  void SetFileName(const char *n) { fileName_ = n; }

  // A file that fails any check loads nothing: false, and the model is empty.
  // A file cut short (shorter than its header says) keeps the records that
  // ended before the cut: true, and the model is marked incomplete.
  bool ImportDOF(QFile *f);
  bool IsIncomplete() const { return incomplete_; }
  bool ExportDOF(QFile *f) const;
  // The file at path replaced by this model in one step (written aside,
  // then renamed over it): a failure or a crash keeps the old file whole.
  bool ReplaceDOFFile(const char *path) const;

  DMaterialData *GetMaterial(int i) const { return materials_[i]; }
  DMaterialData *FindMaterial(const char *name) const;
  int FindMaterialIndex(const char *name) const; // 0 when none has it
  int GetMaterialCount() const { return materialCount_; }
  void AddMaterial(DMaterialData *m); // owned; past 1000 it is deleted
  // Slot edits for the optimisers: the caller owns what a slot held before.
  void SetMaterial(int i, DMaterialData *m) { materials_[i] = m; }
  void SetMaterialCount(int n) { materialCount_ = n; }
  DGeobData *GetGeob(int i) const { return geobs_[i]; }
  int GetGeobCount() const { return geobCount_; }
  void AddGeob(DGeobData *g); // owned; past 200 it is deleted

  void SetTexturePath(const char *folder) { texturePath_ = folder; }
  const char *GetTexturePath() const { return texturePath_.GetCString(); }
  // "<texture path>/<name>" when that file exists, else "images/<name>" when
  // that one does, else the name itself.
  void FindTexturePath(const char *name, qstring &out) const;

  void GetBoundingBox(DBox &box); // also sets the centre
  const float *GetCenter() const { return center_; }
  void SetCenter(const float c[3]);

  void EnsureNormals();
  void EnsureTangents();

  // Appends object j to object i when they can be joined.
  bool MergeGeobs(int i, int j);

  // Deletes every object and material.
  virtual void Empty();

  uint32_t geodeFlags = 0;

protected:
  // What reading makes for each MATS and GEOB record.
  virtual DMaterialData *NewMaterial();
  virtual DGeobData *NewGeob();

private:
  // cut: the file is shorter than its header says, so a record running past
  // its end is read up to the end.
  bool importChunks(DofReader &in, bool cut);
  void mergeByMaterial();

  qstring name_, fileName_, texturePath_;
  DMaterialData *materials_[MAX_MATERIAL] = {};
  int materialCount_ = 0;
  float center_[3] = {0, 0, 0};
  DGeobData *geobs_[MAX_GEOB] = {};
  int geobCount_ = 0;
  bool incomplete_ = false;
};
