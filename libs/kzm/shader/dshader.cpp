#include "kzm/shader/dshader.h"

#include "kzm/gl/dglobal.h"
#include "kzm/gl/dtexture.h"
#include "kzm/shader/dgpushadermanager.h"

#include <cstring>
#include <initializer_list>

void DShaderLayer::SetDefaults() {
  const float *offset = kzmGetDGlobal()->emissionOffset;
  layerFlags = DEFAULT_FLAGS;
  blendSrc = GL_ONE, blendDst = GL_ZERO;
  depthFunc = GL_LEQUAL;
  alphaFunc = GL_ALWAYS;
  alphaRef = 0;
  texEnvMode = GL_REPLACE;
  for (int i = 0; i < 4; i++) {
    texGen[i] = 0;
    ambient[i] = diffuse[i] = 1;
    specular[i] = i == 3 ? 1.0f : 0.0f;
    emission[i] = offset[i];
    texScale[i] = 1;
    wrap[i] = GL_REPEAT;
  }
  shininess = 0;
  reflect = 1.0f;
  magFilter = minFilter = GL_NEAREST;
  minLod = 0, maxLod = 1000, lodBias = 0;
  texture = nullptr;
}

void DShaderLayer::ReleaseTexture() {
  if (texture && texture->Detach()) delete texture;
  texture = nullptr;
}

DShader::DShader() {
  for (DShaderLayer &l : layers) l.SetDefaults();
  layerCount = 0;
  vertexShader = fragmentShader = geometryShader = 0;
  Reset();
}

DShader::~DShader() {
  ReleasePrograms();
  for (DShaderLayer &l : layers) l.ReleaseTexture();
}

void DShader::ReleasePrograms() {
  DGPUShaderManager *m = kzmGetGPUShaderManager();
  for (int *ref : {&vertexShader, &fragmentShader, &geometryShader}) {
    if (*ref && m) m->Release(ref);
    *ref = 0;
  }
}

void DShader::Reset() {
  ReleasePrograms();
  for (int i = 0; i < layerCount; i++) {
    layers[i].ReleaseTexture();
    layers[i].SetDefaults();
  }
  DGlobal *g = kzmGetDGlobal();
  layerCount = 0;
  name = "<shader>";
  shaderFlags = DEFAULT_FLAGS;
  sortKey = g->sortBase + 300;
  sortOffset = 0;
  group = g->shaderGroup;
  materialId = 0;
  bounceAmount = bounceAlpha = 1.0f;
  fresnelBias = 0.15f, fresnelPower = 2.0f, fresnelScale = 0.85f;
  scale = 1.0f;
}

int DShader::SetSortKey(int value) {
  sortKey = value + kzmGetDGlobal()->sortBase;
  return sortKey;
}

int DShader::Compare(const DShader *b) const {
  const DShaderLayer &la = layers[0], &lb = b->layers[0];
  if (sortKey != b->sortKey) return sortKey < b->sortKey ? 1 : -1;
  if (group != b->group) return group < b->group ? 1 : -1;
  bool oneA = la.blendSrc == GL_ONE, oneB = lb.blendSrc == GL_ONE;
  if (oneA != oneB) return oneA ? 1 : -1;
  bool alwaysA = la.layerFlags & DShaderLayer::DEPTH_ALWAYS;
  bool alwaysB = lb.layerFlags & DShaderLayer::DEPTH_ALWAYS;
  if (alwaysA != alwaysB) return alwaysA ? 1 : -1;
  if (oneA && oneB) {
    bool writeA = la.layerFlags & DShaderLayer::DEPTH_WRITE;
    bool writeB = lb.layerFlags & DShaderLayer::DEPTH_WRITE;
    if (writeA != writeB) return writeA ? 1 : -1;
  }
  if (vertexShader != b->vertexShader) return vertexShader < b->vertexShader ? 1 : -1;
  if (fragmentShader != b->fragmentShader) return fragmentShader < b->fragmentShader ? 1 : -1;
  if (oneA && oneB && la.texture && lb.texture &&
      la.texture->GetTextureID() < lb.texture->GetTextureID())
    return 1;
  return 0;
}
