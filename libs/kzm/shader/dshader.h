// A layered render shader: up to six texture layers, each with its own GL
// state, shader-wide settings, optional GPU programs (manager references)
// and a sort key. Holds one reference on every layer texture and program.
#pragma once

#include "vendax/core/qstring.h"

#include <cstdint>

class DTexture;

// What a shader made from a model material takes from it. The materials live
// in the model library above this one, which fills this record
// (DMaterial::GetShaderSource).
struct DShaderMaterialSource {
  DTexture *texture = nullptr; // first texture, or null
  bool transparent = false;
  int32_t creationFlags = 0; // bit 0x1: add an environment layer
  const float *ambient = nullptr, *diffuse = nullptr, *specular = nullptr, *emission = nullptr;
  float shininess = 0;
};

struct DShaderLayer {
  enum {
    MIPMAP = 0x1,
    COMPRESSION = 0x4,
    ALPHA_TEST = 0x8,
    DEPTH_WRITE = 0x10,
    DEPTH_ALWAYS = 0x80,
    ALPHA_TO_COVERAGE = 0x100,
    BLEND = 0x10000,
    RESERVED_20000 = 0x20000, // part of the defaults; nothing reads it
    CACHE = 0x80000,
    DEFAULT_FLAGS = 0x20051,
  };
  void SetDefaults(); // also clears the texture pointer (no release)
  void ReleaseTexture();

  uint32_t layerFlags;
  int blendSrc, blendDst;
  int depthFunc;
  int alphaFunc;
  float alphaRef;
  int texEnvMode;
  int texGen[4];
  int shininess;
  float ambient[4], diffuse[4], specular[4], emission[4];
  float reflect;
  float texScale[4];
  int magFilter, minFilter;
  int wrap[4];
  float minLod, maxLod, lodBias;
  DTexture *texture;
};

class DShader {
public:
  enum { MAX_LAYERS = 6 };
  enum {
    CULL_BACK = 0x1,
    CULL_FRONT = 0x2,
    POLYGON_OFFSET = 0x4,
    FOG = 0x8,
    SKY = 0x10,
    MOTION_BLUR = 0x100,
    TANGENTS = 0x200,
    ADJACENCY = 0x400,
    CAST_SHADOW = 0x800,
    FROM_FILE = 0x80000000u,
    DEFAULT_FLAGS = 0x109,
  };

  DShader();
  ~DShader();
  DShader(const DShader &) = delete;
  DShader &operator=(const DShader &) = delete;

  void Reset();
  int SetSortKey(int value); // value + DGlobal's sortBase
  int Compare(const DShader *other) const;
  // One layer from the material's first texture and colours (a second,
  // sphere-mapped one with the default environment map for creation flag
  // 0x1); without a texture the shader stays empty.
  void CreateFromMaterial(const DShaderMaterialSource &material);

  DShaderLayer layers[MAX_LAYERS];
  int layerCount;
  qstring name;
  uint32_t shaderFlags;
  int sortKey;
  int sortOffset;
  int group;
  int materialId;
  float bounceAmount, bounceAlpha;
  float fresnelBias, fresnelPower, fresnelScale;
  int vertexShader, fragmentShader, geometryShader;
  float scale;

private:
  void ReleasePrograms();
};
