/*
 * Sets GL state and draws for the track's debug painters and the strips laid on the road.
 * Capabilities are switched through RTrackSetGLState, which chooses between the renderer's pipe
 * and plain GL at each call. A road strip is painted between RTrackBeginRoadStrips and
 * RTrackEndRoadStrips: the caller sets its vertex pointer, then RTrackDrawStripWindow draws from
 * it. Where GPU programs are used, the strip shader's Begin and End go around the drawing.
 */
#include "engine/track/rtrackgl.h"

#include "engine/core/rcontext.h"
#include "kzm/gl/drendererlink.h"
#include "kzm/shader/dgpushadermanager.h"
#include "kzm/shader/dgpuuniform.h"
#include "kzm/shader/dshader.h"
#include "platform/newton/newton.h"

#include <string>

namespace {

GLenum Capability(int bit) {
  switch (bit) {
    case DPipe::LIGHTING:
      return GL_LIGHTING;
    case DPipe::DEPTH_TEST:
      return GL_DEPTH_TEST;
    case DPipe::CULL_FACE:
      return GL_CULL_FACE;
    case DPipe::BLEND:
      return GL_BLEND;
    case DPipe::FOG:
      return GL_FOG;
    // TEXTURE_2D lands here, and so would a bit that is not listed above.
    default:
      return GL_TEXTURE_2D;
  }
}

void PolygonOutline(void *, int vertexCount, const float *vertices, int) {
  glBegin(GL_LINE_LOOP);
  // Vertices are packed as x, y, z, so vertex 2 starts at float 6; the loop mode closes the face
  // without repeating the first vertex.
  for (int i = 0; i < vertexCount; i++) glVertex3fv(vertices + i * 3);
  glEnd();
}

} // namespace

void RTrackSetGLState(int bit, bool on) {
  if (DPipe *pipe = kzmGetActivePipe()) {
    if (on)
      pipe->Enable(bit);
    else
      pipe->Disable(bit);
  } else if (on) {
    glEnable(Capability(bit));
  } else {
    glDisable(Capability(bit));
  }
}

void RTrackBeginDebugPaint() {
  RTrackSetGLState(DPipe::LIGHTING, false);
  RTrackSetGLState(DPipe::TEXTURE_2D, false);
  RTrackSetGLState(DPipe::CULL_FACE, false);
}

void RTrackPaintBodyOutline(const NewtonBody *body) {
  float matrix[16];
  NewtonBodyGetMatrix(body, matrix);
  NewtonCollisionForEachPolygonDo(NewtonBodyGetCollision(body), matrix, PolygonOutline, nullptr);
}

void RTrackBeginRoadStrips(bool blend) {
  RTrackSetGLState(DPipe::LIGHTING, false);
  RTrackSetGLState(DPipe::TEXTURE_2D, false);
  RTrackSetGLState(DPipe::DEPTH_TEST, true);
  RTrackSetGLState(DPipe::BLEND, blend);
  if (blend) glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
  glEnable(GL_POLYGON_OFFSET_FILL);
  // Negative offsets bring the strip's depth nearer the viewer, so that it wins the depth test
  // against a road surface in the same plane.
  glPolygonOffset(-1, -1);
  glEnableClientState(GL_VERTEX_ARRAY);
}

void RTrackEndRoadStrips() {
  glDisableClientState(GL_VERTEX_ARRAY);
  glDisable(GL_POLYGON_OFFSET_FILL);
}

void RTrackDrawStripWindow(int32_t total, int32_t first, int32_t count) {
  if (total <= 0) return;
  if (count > total) count = total;
  // The remainder keeps the sign of first: with total 10, first -3 stays -3 and the next line
  // makes it 7.
  first %= total;
  if (first < 0) first += total;
  // With total 10, first 8 and count 5, head is 2: vertices 8 and 9 are drawn, then 0 to 2. These
  // are two separate strips, so no triangle joins vertex 9 to vertex 0.
  const int32_t head = first + count <= total ? count : total - first;
  glDrawArrays(GL_TRIANGLE_STRIP, first, head);
  if (head < count) glDrawArrays(GL_TRIANGLE_STRIP, 0, count - head);
}

DShader *RTrackMakeStripShader(const char *name, int sortKey, bool blendNoDepthWrite) {
  DGPUShaderManager *m = kzmGetGPUShaderManager();
  if (!m) return nullptr;
  auto *shader = new DShader();
  shader->name = name;
  const std::string folder = std::string(RCTX->shaderFolder) + "/" + name;
  shader->vertexShader = m->AttachVertexShader((folder + "_v.cg").c_str());
  shader->fragmentShader = m->AttachFragmentShader((folder + "_f.cg").c_str());
  shader->layerCount = 1;
  DShaderLayer &l = shader->layers[0];
  for (int i = 0; i < 4; i++) {
    l.ambient[i] = l.diffuse[i] = 1;
    l.specular[i] = l.emission[i] = 0;
  }
  l.texEnvMode = GL_MODULATE;
  if (blendNoDepthWrite) {
    l.layerFlags |= DShaderLayer::BLEND;
    l.layerFlags &= ~uint32_t(DShaderLayer::DEPTH_WRITE);
  }
  shader->SetSortKey(sortKey);
  return shader;
}

void RTrackBeginStripShader(const DShader *shader) {
  DGPUShaderManager *m = kzmGetGPUShaderManager();
  if (!shader || !m) return;
  for (int ref : {shader->vertexShader, shader->fragmentShader}) {
    DGPUShader *program = ref ? m->GetGPUShader(ref) : nullptr;
    // A missing program is skipped by itself, so the other one can still be bound.
    if (!program || !program->GetProgram()) continue;
    m->Bind(ref);
    if (DGPUUniform *u = program->GetUniform(DGPUShader::MODEL_VIEW_PROJ))
      u->SetStateMatrix(CG_GL_MODELVIEW_PROJECTION_MATRIX, CG_GL_MATRIX_IDENTITY);
  }
}

void RTrackEndStripShader(const DShader *shader) {
  DGPUShaderManager *m = kzmGetGPUShaderManager();
  if (!shader || !m) return;
  m->UnbindKind(DGPUShader::VERTEX);
  m->UnbindKind(DGPUShader::FRAGMENT);
}
