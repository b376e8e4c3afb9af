// Cutting the loaded track's geometry into square cells: one DOF model per
// material and cell in an output folder, and a geometry.ini there naming
// them, so that the cells load as a track of their own. The track in memory
// keeps its models; a material without a texture gets the stub texture.
#pragma once

#include <string>
#include <vector>

class DBitMapTexture;
class DMaterial;
class DGeob;
class MtProgress;
class QInfo;
class RTrackVRML;

class TrackSplitter {
public:
  enum { MAX_MATERIAL = 1000 };
  // 16-bit indices: a cell holding more vertices is written in parts
  // ("cell_<x>_<z>", then "cell_<x>_<z>_2", ...).
  enum { MAX_CELL_VERTICES = 65536 };

  explicit TrackSplitter(RTrackVRML *track, const char *outputFolder = "output");
  ~TrackSplitter();
  TrackSplitter(const TrackSplitter &) = delete;
  TrackSplitter &operator=(const TrackSplitter &) = delete;

  // The whole run: materials collected, each split in turn, geometry.ini
  // written. Makes the output folder. False when a file could not be
  // written; a cancel is no failure.
  bool Split(MtProgress *progress = nullptr);
  void CollectMaterials();
  int FindMaterial(const char *name) const; // -1 when none has it
  int GetMaterialCount() const { return int(materials_.size()); }
  DMaterial *GetMaterial(int i) const { return materials_[i]; }
  const char *GetTextureName(int i) const { return textureNames_[i].c_str(); }
  // "<output>/track.shd": one shader per material with its texture.
  bool WriteShaderFile();

  float cellSize = 300.0f; // metres; at least 2 when splitting

private:
  struct Corner {
    float position[3], normal[3], texCoord[2];
  };
  bool SplitByMaterial(int m);
  void AddTriangle(const DGeob *geob, int triangle);
  bool MakeGeode(int m, const std::string &cellName);

  RTrackVRML *track_;
  std::string output_;
  std::vector<DMaterial *> materials_;
  std::vector<std::string> textureNames_;
  QInfo *geometry_ = nullptr;
  std::vector<Corner> cell_; // the cell being filled, reused for every cell
  DBitMapTexture *stub_ = nullptr;
  bool failed_ = false;
};
