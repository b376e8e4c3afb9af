// Drawing of geometry objects and models through OpenGL client arrays.
#include "kzm/gl/dtexture.h"
#include "kzm/math/aabbtree.h"
#include "kzm/model/dgeob.h"
#include "kzm/model/dgeode.h"
#include "kzm/model/dmaterial.h"
#include "platform/gl/pgl.h"
#include "vendax/core/log.h"

namespace {
void drawBurst(const DGeob *g, int b) {
  int vpp = g->burstVperP[b];
  const uint16_t *idx = g->HasVBO() ? nullptr : g->indices.data();
  if (vpp == 3)
    glDrawElements(GL_TRIANGLES, g->burstCount[b] / 3, GL_UNSIGNED_SHORT, idx + g->burstStart[b] / 3);
  else if (vpp == 4)
    glDrawElements(GL_QUADS, g->burstCount[b] / 4, GL_UNSIGNED_SHORT, idx + g->burstStart[b] / 4);
  else
    qwarn("DGeob; draw poly NYI");
}

// With buffer objects, pointers are offsets into the bound buffer.
const void *source(const DGeob *g, unsigned buffer, const float *data) {
  if (!g->HasVBO()) return data;
  glBindBufferARB(GL_ARRAY_BUFFER_ARB, buffer);
  return nullptr;
}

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
} // namespace

void DGeob::Paint() {
  if (vertices == 0 || indices.empty()) return;
  bool arraysOn = false;
  bool noMaterials = owner && (owner->geodeFlags & DGeode::NO_MATERIALS);
  for (int b = 0; b < bursts; b++) {
    DMaterial *m = GetMaterial(burstMtlID[b]);
    if (!m) {
      qwarn("DGeob::Paint(); no material in burst %d", b);
      continue;
    }
    if ((flags & TRANSPARENT_PASS) && !m->IsTransparent()) continue;
    if (!noMaterials && !m->PrepareToPaint(0)) continue;
    glDepthMask(m->IsTransparent() ? GL_FALSE : GL_TRUE);
    setArrays(this, vbo, !m->IsFlatColored());
    arraysOn = true;
    drawBurst(this, b);
    if (!noMaterials) m->FinishPaint(0);
    glDepthMask(GL_TRUE);
  }
  if (arraysOn) clearArrays(this);
}

void DGeob::PaintBurst(int b) {
  if (b < 0 || b >= bursts || vertices == 0) return;
  setArrays(this, vbo, true);
  drawBurst(this, b);
  clearArrays(this);
}

void DGeob::PaintAll() {
  if (vertices == 0 || indices.empty()) return;
  glEnableClientState(GL_VERTEX_ARRAY);
  glVertexPointer(3, GL_FLOAT, 0, source(this, vbo[0], positions.data()));
  if (HasVBO()) {
    glBindBufferARB(GL_ARRAY_BUFFER_ARB, 0);
    glBindBufferARB(GL_ELEMENT_ARRAY_BUFFER_ARB, vbo[1]);
  }
  glDrawElements(GL_TRIANGLES, GLsizei(indices.size()), GL_UNSIGNED_SHORT,
                 HasVBO() ? nullptr : indices.data());
  clearArrays(this);
}

bool DGeob::EnableVBO() {
  if (HasVBO()) return true;
  if (!glGenBuffersARB || !glBindBufferARB || !glBufferDataARB) {
    qwarn("DGeob:EnableVBO(); can't generate VBO buffers (%s)", ownerName());
    return false;
  }
  flags |= HAS_VBO;
  flags &= ~VBO_ADJACENCY;
  struct Array {
    const void *data;
    size_t bytes;
    GLenum target;
  } arrays[6] = {
      {positions.data(), positions.size() * 4, GL_ARRAY_BUFFER_ARB},
      {indices.data(), indices.size() * 2, GL_ELEMENT_ARRAY_BUFFER_ARB},
      {normals.data(), normals.size() * 4, GL_ARRAY_BUFFER_ARB},
      {texCoords.data(), texCoords.size() * 4, GL_ARRAY_BUFFER_ARB},
      {colors.data(), colors.size() * 4, GL_ARRAY_BUFFER_ARB},
      {tangents.data(), tangents.size() * 4, GL_ARRAY_BUFFER_ARB},
  };
  for (int i = 0; i < 6; i++) {
    if (arrays[i].bytes == 0) continue;
    glGenBuffersARB(1, &vbo[i]);
    if (!vbo[i]) {
      qwarn("DGeob:EnableVBO(); can't generate VBO buffers (%s)", ownerName());
      ReleaseVBO();
      return false;
    }
    glBindBufferARB(arrays[i].target, vbo[i]);
    glBufferDataARB(arrays[i].target, GLsizeiptrARB(arrays[i].bytes), arrays[i].data, GL_STATIC_DRAW_ARB);
  }
  glBindBufferARB(GL_ARRAY_BUFFER_ARB, 0);
  glBindBufferARB(GL_ELEMENT_ARRAY_BUFFER_ARB, 0);
  return true;
}

void DGeob::ReleaseVBO() {
  for (unsigned &b : vbo) {
    if (b && glDeleteBuffersARB) glDeleteBuffersARB(1, &b);
    b = 0;
  }
  flags &= ~(HAS_VBO | VBO_ADJACENCY);
}

void DGeob::RebuildVBO() {
  if (!HasVBO()) return;
  ReleaseVBO();
  EnableVBO();
}

void DGeode::PaintObject() {
  for (int i = 0; i < geobCount; i++) geobs[i]->Paint();
  for (int i = 0; i < geobCount; i++) {
    geobs[i]->flags |= DGeob::TRANSPARENT_PASS;
    geobs[i]->Paint();
    geobs[i]->flags &= ~DGeob::TRANSPARENT_PASS;
  }
}

bool DMaterial::PrepareToPaint(int layer) {
  if (flags & FLAT_COLOR) {
    uint32_t c = color.GetRGBA();
    float f[4] = {float(c >> 24) / 255, float((c >> 16) & 0xFF) / 255, float((c >> 8) & 0xFF) / 255,
                  float(c & 0xFF) / 255};
    if (layer < 1) {
      glDisable(GL_TEXTURE_2D);
      glMaterialfv(GL_FRONT, GL_DIFFUSE, f);
    }
    return true;
  }
  if (layer > 0) return false;
  if (!(flags & KEEP_TEXTURING)) {
    if (textureCount > 0 && textures[0] && textures[0]->GetTextureID()) {
      glEnable(GL_TEXTURE_2D);
      glBindTexture(GL_TEXTURE_2D, textures[0]->GetTextureID());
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

void DMaterial::FinishPaint(int) {
  if (textureCount > 0) {
    glDisable(GL_TEXTURE_GEN_S);
    glDisable(GL_TEXTURE_GEN_T);
  }
  if (blendMode == 1) glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_MODULATE);
}

// The box tree over a model's triangles: positions are the object's own.
void AABBTree::AddGeob(DGeob *geob) {
  const DVector3 *p = reinterpret_cast<const DVector3 *>(geob->positions.data());
  for (size_t t = 0; t + 2 < geob->indices.size(); t += 3)
    AddPoly(new AABBPoly(p + geob->indices[t], p + geob->indices[t + 1], p + geob->indices[t + 2]));
}

void AABBTree::AddGeode(DGeode *geode) {
  for (int i = 0; i < geode->GetGeobCount(); i++) AddGeob(geode->GetGeob(i));
}
