/*
 * Keeps a layered shader's GL settings together with the textures and GPU programs it holds
 * references on. The constructor and Reset give the defaults, CreateFromMaterial fills a shader
 * from a model material, and Compare orders two shaders by key, group, layer 0 state, programs and
 * texture. ReleaseTexture and ReleasePrograms clear what they give back, so a second call finds
 * nothing to release.
 */
#include "kzm/shader/dshader.h"

#include "kzm/gl/dglobal.h"
#include "kzm/gl/dtexture.h"
#include "kzm/shader/dgpushadermanager.h"
#include "vendax/core/log.h"

#include <cstring>
#include <initializer_list>

// Overwrites the texture pointer, so a layer that holds a texture must go through ReleaseTexture
// first or its reference is lost.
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
  // The members start out uninitialised. Reset releases programs and walks the layers up to
  // layerCount, so the references and the count must be zero before it runs.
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
  // Needs the old layerCount, which is zeroed only after this loop. Layers past the count are left
  // as they are.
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

// The first difference decides, and the lower key gives 1: a key of 300 against 600 returns 1, the
// reverse call -1. Layer 0 stands for the whole shader; it can be read even when layerCount is 0,
// because the constructor fills every layer.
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
  if (oneA && oneB && la.texture && lb.texture) {
    // Both directions answer so that sorting sees a strict weak order.
    GLuint ta = la.texture->GetTextureID(), tb = lb.texture->GetTextureID();
    if (ta != tb) return ta < tb ? 1 : -1;
  }
  return 0;
}

void DShader::CreateFromMaterial(const DShaderMaterialSource &m) {
  DGlobal *g = kzmGetDGlobal();
  if (!m.texture) {
    qwarn("DShader:CreateFromMaterial(); need a texture");
    layerCount = 0;
    return;
  }
  name = m.texture->GetName();
  layerCount = 1;
  DShaderLayer &l = layers[0];
  l.layerFlags |= DShaderLayer::DEPTH_WRITE | DShaderLayer::RESERVED_20000;
  if (m.transparent) {
    l.layerFlags &= ~uint32_t(DShaderLayer::DEPTH_WRITE);
    l.layerFlags |= DShaderLayer::BLEND;
    l.blendSrc = GL_SRC_ALPHA, l.blendDst = GL_ONE_MINUS_SRC_ALPHA;
  } else {
    l.blendSrc = GL_ONE, l.blendDst = GL_ZERO;
  }
  l.texEnvMode = GL_MODULATE;
  l.ReleaseTexture();
  l.texture = m.texture;
  l.texture->Attach();
  for (int i = 0; i < 4; i++) {
    l.ambient[i] = m.ambient ? m.ambient[i] : 1.0f;
    l.diffuse[i] = m.diffuse ? m.diffuse[i] : 1.0f;
    l.specular[i] = m.specular ? m.specular[i] : (i == 3 ? 1.0f : 0.0f);
    l.emission[i] = (m.emission ? m.emission[i] : 0.0f) + g->emissionOffset[i];
  }
  // The fraction is dropped: 10.7 becomes 10.
  l.shininess = int(m.shininess);
  if ((m.creationFlags & 0x1) && g->defaultEnvMap) {
    DShaderLayer &e = layers[1];
    e.ReleaseTexture();
    e.SetDefaults();
    // SetDefaults has just turned depth writing on (0x10 is part of 0x20051), so the blended
    // overlay must turn it off again.
    e.layerFlags &= ~uint32_t(DShaderLayer::DEPTH_WRITE);
    e.layerFlags |= DShaderLayer::BLEND | DShaderLayer::RESERVED_20000;
    e.blendSrc = GL_SRC_ALPHA, e.blendDst = GL_ONE_MINUS_SRC_ALPHA;
    e.texEnvMode = GL_MODULATE;
    e.texGen[0] = e.texGen[1] = GL_SPHERE_MAP;
    e.texture = g->defaultEnvMap;
    e.texture->Attach();
    // The first layer's emission already contains the global offset, so it is copied here without
    // adding the offset again.
    for (int i = 0; i < 4; i++) {
      e.ambient[i] = l.ambient[i], e.diffuse[i] = l.diffuse[i];
      e.specular[i] = l.specular[i], e.emission[i] = l.emission[i];
    }
    e.shininess = l.shininess;
    layerCount = 2;
  }
  sortKey = g->sortBase + (m.transparent ? 600 : 300);
}
