// Drawing of geometry objects and models through OpenGL client arrays.
#include "kzm/gl/dglobal.h"
#include "kzm/gl/dtexture.h"
#include "kzm/model/dgeob.h"
#include "kzm/model/dgeode.h"
#include "kzm/model/dmaterial.h"
#include "kzm/shader/dshader.h"
#include "platform/gl/pgl.h"
#include "vendax/core/log.h"
#include "vendax/gl/qglcontext.h"
#include "vendax/gl/qopengl.h"

#include <algorithm>
#include <cstdint>
#include <vector>

namespace {
// burstStart and burstCount are divided down to index positions: for triangles, start 36 and count
// 18 draw 6 indices from index 12. With buffer objects the base pointer is null, so the sum is a
// byte offset, here 24, into the bound index buffer.
void drawBurst(const DGeob *g, int b) {
  int vpp = g->burstVperP[b];
  const uint16_t *idx = g->HasVBO() ? nullptr : g->indices.data();
  if (vpp == 3)
    glDrawElements(GL_TRIANGLES, g->burstCount[b] / 3, GL_UNSIGNED_SHORT,
                   idx + g->burstStart[b] / 3);
  else if (vpp == 4)
    glDrawElements(GL_QUADS, g->burstCount[b] / 4, GL_UNSIGNED_SHORT, idx + g->burstStart[b] / 4);
  else
    qwarn("DGeob; draw poly NYI");
}

// With buffer objects, pointers are offsets into the bound buffer.
const void *source(const DGeob *g, unsigned buffer, const float *data) {
  if (!g->HasVBO()) return data;
  // The gl*Pointer calls record whichever buffer is bound at that moment. This bind runs while
  // their arguments are evaluated, which ties each array to its own buffer, and null then means
  // offset 0.
  glBindBufferARB(GL_ARRAY_BUFFER_ARB, buffer);
  return nullptr;
}

// Arrays the object lacks are switched off explicitly, since client state persists and an array
// left on by an earlier draw would be read through its old pointer.
void setArrays(const DGeob *g, const unsigned *vbo, bool useColors) {
  glEnableClientState(GL_VERTEX_ARRAY);
  glVertexPointer(3, GL_FLOAT, 0, source(g, vbo[0], g->positions.data()));
  if (g->HasNormals()) {
    glEnableClientState(GL_NORMAL_ARRAY);
    glNormalPointer(GL_FLOAT, 0, source(g, vbo[2], g->normals.data()));
  } else {
    glDisableClientState(GL_NORMAL_ARRAY);
  }
  if (g->HasTexCoords()) {
    glEnableClientState(GL_TEXTURE_COORD_ARRAY);
    glTexCoordPointer(2, GL_FLOAT, 0, source(g, vbo[3], g->texCoords.data()));
  } else {
    glDisableClientState(GL_TEXTURE_COORD_ARRAY);
  }
  if (useColors && g->HasColors()) {
    glEnableClientState(GL_COLOR_ARRAY);
    glColorPointer(3, GL_FLOAT, 0, source(g, vbo[4], g->colors.data()));
    glDisable(GL_LIGHTING);
  } else {
    glDisableClientState(GL_COLOR_ARRAY);
  }
  if (g->HasVBO()) {
    // The array pointers keep their buffers after this unbind, but glDrawElements looks up the
    // index buffer when it draws, so that one stays bound until clearArrays. Left bound any
    // longer, it would turn a client-side index pointer into an offset.
    glBindBufferARB(GL_ARRAY_BUFFER_ARB, 0);
    glBindBufferARB(GL_ELEMENT_ARRAY_BUFFER_ARB, vbo[1]);
  }
}

void clearArrays(const DGeob *g) {
  if (g->HasVBO()) glBindBufferARB(GL_ELEMENT_ARRAY_BUFFER_ARB, 0);
  glDisableClientState(GL_VERTEX_ARRAY);
  glDisableClientState(GL_NORMAL_ARRAY);
  glDisableClientState(GL_TEXTURE_COORD_ARRAY);
  glDisableClientState(GL_COLOR_ARRAY);
}

// The false-colour diffuse of a burst: what material and model it belongs to
// shows as colour.
void falseColor(const DMaterial *m, const DGeode *owner, int burst, float out[4]) {
  unsigned bits = unsigned((uintptr_t(m) / 721) & 0x7F);
  float other = float(int(burst) + int((uintptr_t(owner) / 123) & 7)) / 256;
  // The low three bits choose the channels that are full: 5 gives red and blue 1 and leaves green
  // at other. With burst 3 and an owner part of 5, other is 8 / 256 = 0.03125.
  for (int i = 0; i < 3; i++) out[i] = (bits & (1u << i)) ? 1.0f : other;
  out[3] = 0;
}
} // namespace

// Takes each burst through its material's layers: PrepareToPaint sets the state, setArrays and
// drawBurst draw, FinishPaint resets part of the state. Under TRANSPARENT_PASS only bursts with
// transparent materials are drawn.
void DGeob::Paint() {
  if (vertices == 0 || indices.empty()) return;
  bool arraysOn = false;
  const DGeode *owner = GetOwner();
  bool noMaterials = owner && (owner->geodeFlags & DGeode::NO_MATERIALS);
  bool falseColored = owner && owner->IsFalseColor();
  for (int b = 0; b < bursts; b++) {
    DMaterial *m = GetMaterial(burstMtlID[b]);
    if (!m) {
      qwarn("DGeob::Paint(); no material in burst %d", b);
      continue;
    }
    if ((flags & TRANSPARENT_PASS) && !m->IsTransparent()) continue;
    arraysOn = true;
    int layers = m->GetLayerCount();
    int offset = 0;
    for (int j = 0; j < layers; j++) {
      if (!noMaterials) {
        if (!m->PrepareToPaint(j)) {
          // Skipped layers count too, so layer j gets offset -j; negative values pull it towards
          // the viewer.
          offset--;
          continue;
        }
        if (m->IsTransparent()) {
          glDepthMask(GL_FALSE);
        } else {
          glDepthMask(GL_TRUE);
          if (layers > 1) {
            // Later layers are drawn over the first at the same depth.
            if (j == 0) {
              glDisable(GL_BLEND);
            } else {
              glEnable(GL_POLYGON_OFFSET_FILL);
              glPolygonOffset(float(offset), 0);
            }
            if (j == layers - 1) glDepthMask(GL_FALSE);
          }
        }
      }
      // This has to follow PrepareToPaint, which may set a diffuse colour and a texture of its
      // own.
      if (falseColored) {
        float c[4];
        falseColor(m, owner, b, c);
        glDisable(GL_TEXTURE_2D);
        glMaterialfv(GL_FRONT, GL_DIFFUSE, c);
      }
      setArrays(this, vbo_, !m->IsFlatColored());
      drawBurst(this, b);
      if (noMaterials) break;
      m->FinishPaint(j);
      offset--;
    }
    // glClear obeys the depth mask too, so leaving it off would keep the next depth clear from
    // working.
    glDepthMask(GL_TRUE);
    if (layers > 1) {
      glPolygonOffset(0, 0);
      glDisable(GL_POLYGON_OFFSET_FILL);
    }
  }
  if (arraysOn) clearArrays(this);
}

// Example: triangles 0,1,2 and 2,1,3 give 18 entries. The first six are the input; then come
// (0,none) (1,3) (2,none) for the first triangle and (2,0) (1,none) (3,none) for the second, as
// they share edge 1-2. idx must not point into out, which is resized before idx is read.
void kzmAdjacencyIndices(const uint16_t *idx, size_t n, DIndexArray &out) {
  const uint16_t NONE = 0xFFFF;
  out.resize(3 * n);
  std::copy(idx, idx + n, out.begin());
  // Every edge of every triangle, under its two corners in ascending order,
  // with the corner opposite it; sorted so an edge's triangles lie together
  // in triangle order.
  struct Edge {
    uint32_t key;
    uint16_t opposite;
    uint32_t triangle;
  };
  size_t triangles = n / 3;
  std::vector<Edge> edges;
  edges.reserve(triangles * 3);
  // The smaller corner goes into the high half, so triangles that run along an edge in opposite
  // directions agree: (1,2) and (2,1) both give 0x00010002.
  auto key = [](uint16_t a, uint16_t b) {
    return a < b ? uint32_t(a) << 16 | b : uint32_t(b) << 16 | a;
  };
  for (size_t t = 0; t < triangles; t++)
    for (int k = 0; k < 3; k++) {
      const uint16_t *c = idx + 3 * t;
      edges.push_back({key(c[k], c[(k + 1) % 3]), c[(k + 2) % 3], uint32_t(t)});
    }
  std::sort(edges.begin(), edges.end(), [](const Edge &a, const Edge &b) {
    return a.key != b.key ? a.key < b.key : a.triangle < b.triangle;
  });
  for (size_t i = 0; i < n; i++) {
    size_t t = i / 3;
    int k = int(i % 3);
    uint16_t neighbour = NONE;
    // Indices after the last whole triangle keep NONE, as does an edge whose two ends are equal.
    if (t < triangles) {
      const uint16_t *c = idx + 3 * t;
      uint16_t a = c[k], b = c[(k + 1) % 3], third = c[(k + 2) % 3];
      if (a != b) {
        uint32_t want = key(a, b);
        auto it = std::lower_bound(edges.begin(), edges.end(), want,
                                   [](const Edge &e, uint32_t v) { return e.key < v; });
        // The range also holds the triangle's own entry and possibly duplicates of it, which have
        // the same third corner and are passed over. Of several remaining candidates the one from
        // the lowest-numbered triangle wins, because of the sort.
        for (; it != edges.end() && it->key == want; ++it)
          if (it->opposite != third && it->opposite != a && it->opposite != b) {
            neighbour = it->opposite;
            break;
          }
      }
    }
    out[n + 2 * i] = idx[i];
    out[n + 2 * i + 1] = neighbour;
  }
}

// Sets no material, so the burst is drawn with the state the caller left.
void DGeob::PaintBurst(int b) {
  if (b < 0 || b >= bursts || vertices == 0) return;
  setArrays(this, vbo_, true);
  drawBurst(this, b);
  clearArrays(this);
}

void DGeob::PaintAll() {
  if (vertices == 0 || indices.empty()) return;
  glEnableClientState(GL_VERTEX_ARRAY);
  glVertexPointer(3, GL_FLOAT, 0, source(this, vbo_[0], positions.data()));
  if (HasVBO()) {
    glBindBufferARB(GL_ARRAY_BUFFER_ARB, 0);
    glBindBufferARB(GL_ELEMENT_ARRAY_BUFFER_ARB, vbo_[1]);
  }
  // The plain indices come first in the adjacency form too, so this count from position 0 fits
  // both.
  glDrawElements(GL_TRIANGLES, GLsizei(indices.size()), GL_UNSIGNED_SHORT,
                 HasVBO() ? nullptr : indices.data());
  clearArrays(this);
}

// True means buffers are in use, also when they already were. After false, drawing goes on from
// client arrays, as HAS_VBO is then clear.
bool DGeob::EnableVBO() {
  if (HasVBO()) return true;
  if (!glGenBuffersARB || !glBindBufferARB || !glBufferDataARB) {
    qwarn("DGeob:EnableVBO(); can't generate VBO buffers (%s)", ownerName());
    return false;
  }
  flags |= HAS_VBO;
  flags &= ~VBO_ADJACENCY;
  // A GPU program that needs neighbours reads the adjacency form.
  DIndexArray adjacency;
  const DMaterial *m = nullptr;
  const DGeode *owner = GetOwner();
  if (owner && owner->GetMaterialCount() > 0 && materialIndex >= 0 &&
      materialIndex < owner->GetMaterialCount())
    m = owner->GetMaterial(materialIndex);
  if (m && m->GetShader() && (m->GetShader()->shaderFlags & DShader::ADJACENCY)) {
    kzmAdjacencyIndices(indices.data(), indices.size(), adjacency);
    flags |= VBO_ADJACENCY;
  }
  const DIndexArray &elements = (flags & VBO_ADJACENCY) ? adjacency : indices;
  // The order matches the BUFFER_ constants, as entry i fills vbo_[i]; an empty array keeps id 0.
  // Sizes are in bytes: 4 per float, 2 per index.
  struct Array {
    const void *data;
    size_t bytes;
    GLenum target;
  } arrays[6] = {
      {positions.data(), positions.size() * 4, GL_ARRAY_BUFFER_ARB},
      {elements.data(), elements.size() * 2, GL_ELEMENT_ARRAY_BUFFER_ARB},
      {normals.data(), normals.size() * 4, GL_ARRAY_BUFFER_ARB},
      {texCoords.data(), texCoords.size() * 4, GL_ARRAY_BUFFER_ARB},
      {colors.data(), colors.size() * 4, GL_ARRAY_BUFFER_ARB},
      {tangents.data(), tangents.size() * 4, GL_ARRAY_BUFFER_ARB},
  };
  for (int i = 0; i < 6; i++) {
    if (arrays[i].bytes == 0) continue;
    glGenBuffersARB(1, &vbo_[i]);
    if (!vbo_[i]) {
      qwarn("DGeob:EnableVBO(); can't generate VBO buffers (%s)", ownerName());
      ReleaseVBO();
      return false;
    }
    glBindBufferARB(arrays[i].target, vbo_[i]);
    glBufferDataARB(arrays[i].target, GLsizeiptrARB(arrays[i].bytes), arrays[i].data,
                    GL_STATIC_DRAW_ARB);
  }
  glBindBufferARB(GL_ARRAY_BUFFER_ARB, 0);
  glBindBufferARB(GL_ELEMENT_ARRAY_BUFFER_ARB, 0);
  return true;
}

// Ids are zeroed as they are freed, so a repeated call finds nothing left to delete.
void DGeob::ReleaseVBO() {
  for (unsigned &b : vbo_) {
    if (b && glDeleteBuffersARB) glDeleteBuffersARB(1, &b);
    b = 0;
  }
  flags &= ~(HAS_VBO | VBO_ADJACENCY);
}

// Does nothing for an object without buffers, so edits to its arrays don't create them.
void DGeob::RebuildVBO() {
  if (!HasVBO()) return;
  ReleaseVBO();
  EnableVBO();
}

// The second round draws only bursts with transparent materials, after every object has had its
// first turn. The flag is cleared again so that a later Paint isn't limited to them.
void DGeode::PaintObject() {
  for (int i = 0; i < GetGeobCount(); i++) GetGeob(i)->Paint();
  for (int i = 0; i < GetGeobCount(); i++) {
    DGeob *g = GetGeob(i);
    g->flags |= DGeob::TRANSPARENT_PASS;
    g->Paint();
    g->flags &= ~DGeob::TRANSPARENT_PASS;
  }
}

// PrepareToPaint and FinishPaint each ask this, so the layers, the default map and the current
// context must not change between the two calls.
bool DMaterial::environmentPass() const {
  if (layerCount_ != 2 || !layers_[1] || layers_[1]->mode != DMaterialLayer::MODE_SPHERE_MAP)
    return false;
  QGLContext *c = QGLContext::GetCurrent();
  return kzmGetDGlobal()->defaultEnvMap && c && c->IsSupported(QOpenGL::MULTITEXTURE) &&
         c->IsSupported(QOpenGL::TEXTURE_ENV_ADD);
}

namespace {
void sphereMapST() {
  glTexGeni(GL_S, GL_TEXTURE_GEN_MODE, GL_SPHERE_MAP);
  glTexGeni(GL_T, GL_TEXTURE_GEN_MODE, GL_SPHERE_MAP);
  glEnable(GL_TEXTURE_GEN_S);
  glEnable(GL_TEXTURE_GEN_T);
}
} // namespace

// False tells Paint to leave the layer out, because it is folded into layer 0 or has no entry.
bool DMaterial::PrepareToPaint(int layer) {
  if (flags & FLAT_COLOR) {
    // Red sits in the top byte: 0xFF800000 becomes 1, 0.502, 0, 0.
    uint32_t c = color.GetRGBA();
    float f[4] = {float(c >> 24) / 255, float((c >> 16) & 0xFF) / 255, float((c >> 8) & 0xFF) / 255,
                  float(c & 0xFF) / 255};
    if (layer < 1) {
      glDisable(GL_TEXTURE_2D);
      glMaterialfv(GL_FRONT, GL_DIFFUSE, f);
    }
    return true;
  }
  if (environmentPass()) {
    // The environment layer rides on texture unit 1 in the same pass.
    if (layer > 0) return false;
    glActiveTextureARB(GL_TEXTURE1_ARB);
    glEnable(GL_TEXTURE_2D);
    glBindTexture(GL_TEXTURE_2D, kzmGetDGlobal()->defaultEnvMap->GetTextureID());
    sphereMapST();
    glDisable(GL_BLEND);
    glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, IsTransparent() ? GL_DECAL : GL_ADD);
    glMatrixMode(GL_TEXTURE);
    glLoadIdentity();
    glTranslatef(0.5f, 0, 0.5f);
    glMatrixMode(GL_MODELVIEW);
    glActiveTextureARB(GL_TEXTURE0_ARB);
  } else if (layer > 0) {
    const DMaterialLayer *l = GetLayer(layer);
    if (!l) return false;
    glBindTexture(GL_TEXTURE_2D, l->texture ? l->texture->GetTextureID() : 0);
    if (l->mode == DMaterialLayer::MODE_SPHERE_MAP) sphereMapST();
    QGLContext *c = QGLContext::GetCurrent();
    if (c && c->IsSupported(QOpenGL::BLEND_COLOR)) {
      float f = l->blendFactor;
      // The layer is mixed as f * layer + (1 - f) * picture: with f = 0.25 a quarter comes from
      // the layer.
      glBlendColor(f, f, f, f);
      glBlendFunc(GL_CONSTANT_COLOR, GL_ONE_MINUS_CONSTANT_COLOR);
      glEnable(GL_BLEND);
      if (c->IsSupported(QOpenGL::TEXTURE_ENV_ADD))
        glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_ADD);
    }
    return true;
  }
  if (!(flags & KEEP_TEXTURING)) {
    if (textureCount_ > 0 && textures_[0] && textures_[0]->GetTextureID()) {
      glEnable(GL_TEXTURE_2D);
      glBindTexture(GL_TEXTURE_2D, textures_[0]->GetTextureID());
    } else {
      glDisable(GL_TEXTURE_2D);
    }
  }
  if (!(flags & KEEP_COLORS)) {
    glMaterialfv(GL_FRONT, GL_AMBIENT, ambient);
    glMaterialfv(GL_FRONT, GL_DIFFUSE, diffuse);
    glMaterialfv(GL_FRONT, GL_SPECULAR, specular);
    glMaterialfv(GL_FRONT, GL_EMISSION, emission);
    glMaterialf(GL_FRONT, GL_SHININESS, shininess);
  }
  if (flags & KEEP_BLENDING) return true;
  // In Paint the depth mask set here is replaced straight afterwards according to IsTransparent.
  // FinishPaint turns GL_REPLACE back to GL_MODULATE.
  if (blendMode == 1) {
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    glEnable(GL_BLEND);
    glColor4f(1, 1, 1, 1);
    glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_REPLACE);
    glDepthMask(GL_FALSE);
  } else {
    if (blendMode != 0) qwarn("DMaterial:PrepareToPaint; unsupported blend mode %d", blendMode);
    glDisable(GL_BLEND);
  }
  return true;
}

void DMaterial::FinishPaint(int layer) {
  // Only when layer 1 really was folded into layer 0: otherwise it was drawn
  // as a layer of its own and its sphere mapping must be switched off.
  if (environmentPass()) {
    if (layer > 0) return;
    glActiveTextureARB(GL_TEXTURE1_ARB);
    // Unit 1 has to go off after the draw, or the environment map would carry over to materials
    // without one.
    glDisable(GL_TEXTURE_2D);
    glActiveTextureARB(GL_TEXTURE0_ARB);
  }
  if (textureCount_ > 0) {
    glDisable(GL_TEXTURE_GEN_S);
    glDisable(GL_TEXTURE_GEN_T);
  }
  if (blendMode == 1) glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_MODULATE);
}
