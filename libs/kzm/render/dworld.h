// The 3D library's scene container: the shader library (every shader loaded
// from .shd files, found by name), a flat list of render entries each bound
// to a shader, and registered shadow volumes. A scene uses one as its shader
// library; cars and the track editor keep their own.
//
// Entries point at the added models' geometry and materials without owning
// them: remove a model (or clear the world) before the model is deleted.
#pragma once

#include "kzm/math/dmatrix4.h"
#include "vendax/core/qobject.h"

#include <array>
#include <cstdint>
#include <functional>
#include <vector>

class DCuller;
class DGeob;
class DGeode;
class DMaterial;
class DShader;
class DShadowVolume;
class DVector3;

// One drawable geometry object of an added model.
class DWorldEntry {
public:
  enum { OWNS_SHADER = 0x1 }; // ownership flags
  enum { CULLED = 0x1 };      // state flags

  DWorldEntry() = default;
  ~DWorldEntry();
  DWorldEntry(const DWorldEntry &) = delete;
  DWorldEntry &operator=(const DWorldEntry &) = delete;

  DGeob *GetGeob() const { return geob; }
  int GetDetail() const { return detail; }
  void MarkCulled() { stateFlags |= CULLED; }
  void UnmarkCulled() { stateFlags &= ~uint32_t(CULLED); }
  bool IsCulled() const { return stateFlags & CULLED; }

  uint32_t ownership = 0;
  DGeob *geob = nullptr;         // not owned
  DMatrix4 *transform = nullptr; // not owned; null: world coordinates
  uint32_t stateFlags = 0;
  int16_t group = 0;
  int16_t detail = 1; // lowest detail level that draws it
  float distance = 0;
  float lodDistance = 0;
  DShader *shader = nullptr;
  // The material that caches the shader this entry owns; its cache is
  // cleared when the entry goes, so the next add doesn't use a freed shader.
  DMaterial *material = nullptr;
};

class DWorld : public QObject {
public:
  enum { MAX_ENTRY = 10000, MAX_SHADER = 10000, MAX_SHADOW_VOLUME = 1000, MAX_GROUP = 1000 };
  enum { GROUP_HIDDEN = 0x1 };
  // (index, total, text) -> false stops the loading.
  using ProgressCallback = std::function<bool(int, int, const char *)>;
  // Material name (null when absent) -> surface material id.
  using MaterialCallback = int (*)(const char *name);

  DWorld();
  ~DWorld() override;
  DWorld(const DWorld &) = delete;
  DWorld &operator=(const DWorld &) = delete;
  const char *ClassName() const override { return "DWorld"; }

  void SetProgressCallback(ProgressCallback cb) { progressCallback = std::move(cb); }
  void SetMaterialCallback(MaterialCallback cb) { materialCallback = cb; }

  // Loads (or reloads in place, by name) every shader of a .shd file.
  bool LoadShaders(const char *path);
  DShader *FindShader(const char *name) const;
  void AddShader(DShader *shader);
  void ResetShaders();
  void DeleteShaders();

  // One entry per geometry object of the model, each with its material's
  // shader (made from the material and cached there when it has none).
  // Gives the last entry made, or null.
  DWorldEntry *Add(DGeode *model);
  // Every entry of the model and its detail levels; the rest keep their order.
  void Remove(DGeode *model);
  // Marks entries culled (hidden group, above the detail level, outside the
  // detail distance range or the view of OpenGL's current matrices).
  void Cull(const DVector3 &eye, int detail);

  // Orders the entries by their shaders' draw order; equal shaders keep
  // their order.
  void SortByShader();
  void AddShadowVolume(DShadowVolume *volume);
  void Clear();

  void SetGroupHidden(int group);
  void ClearGroupHidden(int group);
  bool IsGroupHidden(int group) const;
  void DbgPrintShaders() const;
  void DbgPrintObjects() const;

  int GetShaderCount() const { return shaderCount; }
  DShader *GetShader(int i) const { return shaders[size_t(i)]; }
  int GetEntryCount() const { return entryCount; }
  DWorldEntry *GetEntry(int i) const { return entries[size_t(i)]; }
  DCuller *GetCuller() const { return culler; }

  std::array<DWorldEntry *, MAX_ENTRY> entries{};
  int entryCount = 0;
  std::array<DShadowVolume *, MAX_SHADOW_VOLUME> shadowVolumes{};
  int shadowVolumeCount = 0;
  std::array<DShader *, MAX_SHADER> shaders{}; // owned
  int shaderCount = 0;
  DCuller *culler; // owned
  std::array<uint32_t, MAX_GROUP> groupFlags{};
  float lodScale = 1.0f;
  int vertexTotal = 0;
  int triangleTotal = 0;
  ProgressCallback progressCallback;
  MaterialCallback materialCallback = nullptr;

private:
  bool GroupInRange(int group, const char *what) const;

  // SortByShader's work space, kept between calls.
  std::vector<DShader *> sortShaders_;
  std::vector<int> sortRanks_;
  std::vector<DWorldEntry *> sortEntries_;
};

// The folder a .shd file takes its textures from, with a trailing '/': the
// file's folder, or its parent when that folder's name starts with "skin".
void kzmShaderTextureFolder(const char *shdPath, char *out, int outSize);

// The 3D library's current world (the scene registers its own; null when
// none): materials read from files find their shaders in it, under
// "skin<n>/<folder>/<material name>". A world that goes unregisters itself.
void kzmSetCurrentWorld(DWorld *world);
DWorld *kzmGetCurrentWorld();

// The render library's start-up, once per program when it starts: materials read from files look their shaders up in the
// current world (DMaterialSetShaderLookup), and the model and GPU-program
// libraries install theirs (kzmModelInstall).
void kzmRenderInstall();
