// A material that textures and draws bursts: the DOF data (DMaterialData,
// kzm/dof) with up to 10 textures, extra layers and an optional layered
// shader found by name.
//
// Hook offered upward: DMaterialSetShaderLookup. The scene's shader library
// lives above this library and installs it when the program starts
// (kzmRenderInstall); from then on a material read from a file asks it for
// "skin<n>/<folder>/<material name>" and loads no textures of its own when
// a shader answers.
#pragma once

#include "kzm/dof/dmaterialdata.h"
#include "kzm/shader/dshader.h"

#include <cstdint>

class DTexture;
class RSurfaceType;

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

class DMaterial : public DMaterialData {
public:
  enum { MAX_LAYER = 10 };

  DMaterial() = default;
  ~DMaterial() override;

  DMaterial *GetSubMaterial(int i) const {
    return static_cast<DMaterial *>(DMaterialData::GetSubMaterial(i));
  }

  bool LoadTexture(const char *path, DGeodeData *geode);
  // A 2x2 red-and-black texture "q_generated" for bursts drawn without one;
  // false when all 10 slots are taken.
  bool AddGeneratedTexture();
  DTexture *GetTexture(int i) const { return i >= 0 && i < textureCount_ ? textures_[i] : nullptr; }
  // Takes a reference on a shared texture (a texture the material made keeps
  // its creation reference); the material gives it back when it goes.
  void SetTexture(int i, DTexture *t, bool owned);

  // The linked shader: found by name while reading, or cached by the world
  // that made one from this material. Not owned.
  DShader *GetShader() const { return shader_; }
  void SetShader(DShader *s) { shader_ = s; }
  // The surface type of the track that shows this material; set and read
  // by the track, not owned.
  RSurfaceType *surface = nullptr;

  // What a shader made from this material takes from it.
  DShaderMaterialSource GetShaderSource() const;

  // One template entry of a .shd file for this material; false (and only
  // a comment line) when it has neither textures nor a shader.
  bool WriteShader(QFile *f) const;

  // Extra texture passes (slot 0 is the material itself). Owned.
  bool AddLayer(DMaterialLayer *layer);
  int GetLayerCount() const { return layerCount_; }
  DMaterialLayer *GetLayer(int i) const { return i > 0 && i < layerCount_ ? layers_[i] : nullptr; }

  // GL state of one layer before its bursts are drawn; false: the layer
  // draws nothing of its own (folded into layer 0).
  bool PrepareToPaint(int layer);
  void FinishPaint(int layer);

protected:
  DMaterialData *NewMaterial() override;
  void HeaderRead(const char *fileName) override;
  bool UsesShader() const override { return shader_ != nullptr; }
  void TextureRead(const char *lowerName, DGeodeData *geode) override;
  void TexturesCleared() override;

private:
  bool environmentPass() const;

  DTexture *textures_[MAX_TEXTURE] = {};
  bool ownTexture_[MAX_TEXTURE] = {};
  DMaterialLayer *layers_[MAX_LAYER] = {};
  int layerCount_ = 1;
  DShader *shader_ = nullptr;
};
