// How the bursts of a model look: colours, up to 10 textures, blend mode,
// UV values, sub-materials, and an optional layered shader found by name.
//
// Hook offered upward: DMaterialSetShaderLookup. The scene's shader library
// lives above this library and installs it when the program starts
// (kzmRenderInstall); from then on a material read from a file
// asks it for "skin<n>/<folder>/<material name>" and uses no textures of its
// own when a shader answers.
#pragma once

#include "kzm/shader/dshader.h"
#include "vendax/core/qcolor.h"
#include "vendax/core/qstring.h"

#include <cstdint>

class DGeode;
class DTexture;
class DofReader;
class QFile;

// One extra texture pass of a material. Holds one reference on its texture.
class DMaterialLayer {
public:
  enum { MODE_NONE = 0, MODE_SPHERE_MAP = 1 };
  DMaterialLayer() = default;
  DMaterialLayer(DTexture *texture, int mode);
  ~DMaterialLayer();
  DMaterialLayer(const DMaterialLayer &) = delete;
  DMaterialLayer &operator=(const DMaterialLayer &) = delete;

  DTexture *texture = nullptr;
  int mode = MODE_NONE;
  float blendFactor = 1.0f;
};

typedef DShader *(*DMaterialShaderLookup)(const char *key);
void DMaterialSetShaderLookup(DMaterialShaderLookup lookup);

// Letters and digits kept, spaces and underscores as '_', cut at the first
// '.', lower case. The text lives until the next call.
const char *kzmCleanName(const char *name);

class DMaterial {
public:
  enum {
    KEEP_TEXTURING = 0x1,
    KEEP_COLORS = 0x2,
    KEEP_BLENDING = 0x4,
    FLAT_COLOR = 0x8,
    TRANSPARENT = 0x10,
    USED = 0x20,
  };
  enum { MAX_TEXTURE = 10, MAX_SUBMATERIAL = 1000, MAX_DEPTH = 32, MAX_LAYER = 10 };

  DMaterial();
  ~DMaterial();
  DMaterial(const DMaterial &) = delete; // would share textures without references
  DMaterial &operator=(const DMaterial &) = delete;

  // One MAT0 record. False on a record that can't be held (counts, lengths).
  bool ImportDOF(DofReader &in, long limit, DGeode *geode, int depth = 0);
  bool ExportDOF(QFile *f) const;

  bool LoadTexture(const char *path, DGeode *geode);
  // A 2x2 red-and-black texture "q_generated" for bursts drawn without one;
  // false when all 10 slots are taken.
  bool AddGeneratedTexture();
  DTexture *GetTexture(int i) const { return i >= 0 && i < textureCount ? textures[i] : nullptr; }
  // Takes a reference on a shared texture (a texture the material made keeps
  // its creation reference); the material gives it back when it goes.
  void SetTexture(int i, DTexture *t, bool owned);
  int GetTextureCount() const { return textureCount; }
  const char *GetTextureName(int i) const { return textureNames[i].GetCString(); }

  DMaterial *GetSubMaterial(int i) const { return subMaterials[i]; }
  int GetSubMaterialCount() const { return subMaterialCount; }
  bool AddSubMaterial(DMaterial *m); // owned
  // Gives sub-material i to the caller, leaving its slot empty.
  DMaterial *TakeSubMaterial(int i);
  void ClearSubMaterials(); // deletes those left

  const char *GetName() const { return name.GetCString(); }
  void SetName(const char *n) { name = n; }
  bool IsTransparent() const { return flags & TRANSPARENT; }
  bool IsFlatColored() const { return flags & FLAT_COLOR; }
  void SetTransparent(bool on) { flags = on ? flags | TRANSPARENT : flags & ~uint32_t(TRANSPARENT); }
  // The linked shader: found by name while reading, or cached by the world
  // that made one from this material. Not owned.
  DShader *GetShader() const { return shader; }
  void SetShader(DShader *s) { shader = s; }
  // What a shader made from this material takes from it.
  DShaderMaterialSource GetShaderSource() const;

  // One template entry of a .shd file for this material; false (and only
  // a comment line) when it has neither textures nor a shader.
  bool WriteShader(QFile *f) const;

  // Extra texture passes (slot 0 is the material itself). Owned.
  bool AddLayer(DMaterialLayer *layer);
  int GetLayerCount() const { return layerCount; }
  DMaterialLayer *GetLayer(int i) const { return i > 0 && i < layerCount ? layers[i] : nullptr; }

  // GL state of one layer before its bursts are drawn; false: the layer
  // draws nothing of its own (folded into layer 0).
  bool PrepareToPaint(int layer);
  void FinishPaint(int layer);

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

private:
  void complete(const char *fileName);
  bool environmentPass() const;

  DTexture *textures[MAX_TEXTURE] = {};
  bool ownTexture[MAX_TEXTURE] = {};
  // As read from the file: written back unchanged whatever was loaded.
  qstring textureNames[MAX_TEXTURE];
  int textureCount = 0;
  DMaterial *subMaterials[MAX_SUBMATERIAL] = {};
  int subMaterialCount = 0;
  DMaterialLayer *layers[MAX_LAYER] = {};
  int layerCount = 1;
  DShader *shader = nullptr;
};
