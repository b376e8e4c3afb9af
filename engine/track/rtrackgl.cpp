#include "engine/track/rtrackgl.h"

#include "kzm/gl/drendererlink.h"
#include "platform/newton/newton.h"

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
  default:
    return GL_TEXTURE_2D;
  }
}

void PolygonOutline(void *, int vertexCount, const float *vertices, int) {
  glBegin(GL_LINE_LOOP);
  for (int i = 0; i < vertexCount; i++) glVertex3fv(vertices + i * 3);
  glEnd();
}

} // namespace

void RTrackSetGLState(int bit, bool on) {
  if (DPipe *pipe = kzmGetActivePipe()) {
    if (on) pipe->Enable(bit);
    else pipe->Disable(bit);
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
  first %= total;
  if (first < 0) first += total;
  const int32_t head = first + count <= total ? count : total - first;
  glDrawArrays(GL_TRIANGLE_STRIP, first, head);
  if (head < count) glDrawArrays(GL_TRIANGLE_STRIP, 0, count - head);
}
