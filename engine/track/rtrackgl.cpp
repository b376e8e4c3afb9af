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
