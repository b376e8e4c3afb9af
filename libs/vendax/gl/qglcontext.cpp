/*
 * Ties OpenGL calls to the window they are meant for. The drawing wrappers go through MakeCurrent,
 * which binds and probes only when a process-wide record names another context; Select does the
 * same with a choice of drawable and flags. In a child window the region shifts the viewport and
 * sets the scissor box, unless a render target is bound for drawing. OpenGL's matrices and the
 * kept projection_ and modelView_ live side by side: Project reads the kept ones, UnProject those
 * of OpenGL.
 */
#include "vendax/gl/qglcontext.h"

#include "platform/window/pglcontext.h"
#include "platform/window/pwindow.h"
#include "vendax/core/log.h"
#include "vendax/gl/qfbotarget.h"
#include "vendax/gl/qopengl.h"
#include "vendax/gl/qxwindow.h"

#include <cmath>

namespace {

// A record, not a query: SetCurrent writes it without touching OpenGL, and a forced Select binds
// without writing it, so the two can differ.
QGLContext *current = nullptr;

GLuint FramebufferOf(const QFBOTarget *t, int flags) {
  if (!t) return 0;
  if ((flags & QGLContext::BIND_MULTISAMPLE) && t->samples > 0) return t->fboMultisample;
  return t->fbo;
}

void Normalize3(float v[3]) {
  float length = std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]);
  if (length == 0) return; // a zero vector stays zero instead of turning into NaNs
  float inverse = 1.0f / length;
  v[0] *= inverse, v[1] *= inverse, v[2] *= inverse;
}

// out must be another array than a and b, which are still read after its first element is written.
void Cross3(const float a[3], const float b[3], float out[3]) {
  out[0] = a[1] * b[2] - a[2] * b[1];
  out[1] = a[2] * b[0] - a[0] * b[2];
  out[2] = a[0] * b[1] - a[1] * b[0];
}

} // namespace

QGLContext::QGLContext(QXWindow *drawable, int flags, QGLContext *share, int mode)
    : drawable_(drawable), tag_(0), openGL_(new QOpenGL) {
  (void)flags, (void)mode;
  PWindow *window = drawable ? drawable->GetPWindow() : nullptr;
  handle_ = window ? PGLCreateContext(window, share ? share->handle_ : nullptr) : nullptr;
  if (!handle_)
    qwarn("QGLContext(); wglCreateContext() failed to create OpenGL context; does not look good!");
}

QGLContext::~QGLContext() {
  // Only a context OpenGL really holds is released: releasing another one
  // would leave the recorded current context drawing into nothing.
  if (handle_ && PGLGetCurrentContext() == handle_) {
    pgl.MakeCurrent(nullptr, nullptr);
    // OpenGL now holds no context, so the record is cleared even if it names another one;
    // otherwise that context's wrappers would skip their bind.
    current = nullptr;
  }
  if (current == this) current = nullptr;
  PGLDeleteContext(handle_);
  delete openGL_;
}

QGLContext *QGLContext::GetCurrent() { return current; }
void QGLContext::SetCurrent(QGLContext *context) { current = context; }

bool QGLContext::IsChild() const {
  return drawable_ && drawable_->GetPWindow() && drawable_->GetPWindow()->IsChild();
}

// Leaves the record to the callers. A child's scissor box is set again here because its region may
// have changed while another context was current.
void QGLContext::BindCurrent() {
  if (!drawable_) {
    qerr("QGLContext:Select(); drawable doesn't seem to be a QXWindow");
    return;
  }
  pgl.MakeCurrent(drawable_->GetPWindow(), handle_);
  if (IsChild()) ApplyRegion();
}

void QGLContext::Select(QXWindow *d, int t, int flags) {
  // Without SELECT_FORCE a context already on record returns here, and d and t are not taken over.
  if (!(flags & SELECT_FORCE) && current == this) return;
  if (d) drawable_ = d;
  tag_ = t;
  BindCurrent();
  if (!(flags & SELECT_NO_PROBE)) openGL_->Probe();
  // A forced selection leaves the record alone, so the wrappers go on judging by the context
  // recorded before.
  if (!(flags & SELECT_FORCE)) current = this;
}

void QGLContext::MakeCurrent() {
  if (current == this) return;
  tag_ = 0;
  BindCurrent();
  openGL_->Probe();
  current = this;
}

void QGLContext::GetRegion(int *x, int *y, int *width, int *height) const {
  PWindow *window = drawable_ ? drawable_->GetPWindow() : nullptr;
  if (window) {
    window->GetRegion(x, y, width, height);
  } else {
    *x = *y = 0;
    *width = drawable_ ? drawable_->GetWidth() : 0;
    *height = drawable_ ? drawable_->GetHeight() : 0;
  }
}

void QGLContext::ApplyRegion() {
  if (!IsChild()) return;
  // The region is a place in the window's surface and means nothing in a render target, so
  // scissoring goes off and the whole target can be drawn.
  if (drawTarget_) {
    glDisable(GL_SCISSOR_TEST);
    return;
  }
  int x, y, w, h;
  GetRegion(&x, &y, &w, &h);
  glScissor(x, y, w, h);
  glEnable(GL_SCISSOR_TEST);
}

void QGLContext::Swap() {
  MakeCurrent();
  if (drawable_) pgl.SwapWindow(drawable_->GetPWindow());
}

void QGLContext::Viewport(int x, int y, int width, int height) {
  MakeCurrent();
  viewport_[0] = x, viewport_[1] = y, viewport_[2] = width, viewport_[3] = height;
  // viewport_ keeps the caller's numbers and only OpenGL gets the shifted ones: with a child
  // region at (100, 50), Viewport(0, 0, 200, 150) ends in glViewport(100, 50, 200, 150).
  int rx = 0, ry = 0, rw, rh;
  if (IsChild() && !drawTarget_) GetRegion(&rx, &ry, &rw, &rh);
  glViewport(x + rx, y + ry, width, height);
}

void QGLContext::GetViewport(int *x, int *y, int *width, int *height) const {
  *x = viewport_[0], *y = viewport_[1], *width = viewport_[2], *height = viewport_[3];
}

void QGLContext::DrawBuffer(GLenum buffer) {
  MakeCurrent();
  glDrawBuffer(buffer);
}

void QGLContext::ReadBuffer(GLenum buffer) {
  MakeCurrent();
  glReadBuffer(buffer);
}

void QGLContext::Clear(GLbitfield mask) {
  MakeCurrent();
  glClear(mask);
}

void QGLContext::MatrixMode(GLenum mode) {
  MakeCurrent();
  glMatrixMode(mode);
}

void QGLContext::LoadIdentity() {
  MakeCurrent();
  glLoadIdentity();
}

void QGLContext::Ortho(double left, double right, double bottom, double top, double nearZ,
                       double farZ) {
  MakeCurrent();
  glOrtho(left, right, bottom, top, nearZ, farZ);
}

void QGLContext::Disable(GLenum cap) {
  MakeCurrent();
  glDisable(cap);
}

void QGLContext::Enable(GLenum cap) {
  MakeCurrent();
  glEnable(cap);
}

void QGLContext::BlendFunc(GLenum source, GLenum destination) {
  MakeCurrent();
  glBlendFunc(source, destination);
}

unsigned QGLContext::GetKeptTexture(unsigned key) const {
  for (const auto &[k, texture] : keptTextures_)
    if (k == key) return texture;
  return 0;
}

void QGLContext::KeepTexture(unsigned key, unsigned texture) {
  for (auto &[k, kept] : keptTextures_)
    if (k == key) {
      kept = texture;
      return;
    }
  keptTextures_.emplace_back(key, texture);
}

void QGLContext::Setup2D() {
  int width = drawable_ ? drawable_->GetWidth() : 0;
  int height = drawable_ ? drawable_->GetHeight() : 0;
  Viewport(0, 0, width, height);
  MatrixMode(GL_PROJECTION);
  LoadIdentity();
  MatrixMode(GL_MODELVIEW);
  LoadIdentity();
  // The mode is still model-view, so the pixel scale sits in that matrix while the projection
  // stays identity; a LoadIdentity after this drops it.
  Ortho(0, width, 0, height, -1, 1);
}

void QGLContext::Setup3D(int distance) {
  MakeCurrent();
  double w = drawable_ ? drawable_->GetWidth() : 0;
  double h = drawable_ ? drawable_->GetHeight() : 0;
  double d = distance;
  MatrixMode(GL_PROJECTION);
  LoadIdentity();
  // With w = 800 and distance 400 the frustum spans -1 to 1 at the near plane 1, and so 800 units
  // at depth 400, where the translation below puts z = 0. distance is a divisor and must be above
  // 0.
  glFrustum(-w / d / 2, w / d / 2, -h / d / 2, h / d / 2, 1, 100000);
  MatrixMode(GL_MODELVIEW);
  LoadIdentity();
  glTranslatef(0, 0, -float(distance));
}

bool QGLContext::IsSupported(int bits) const { return openGL_->IsSupported(bits); }

bool QGLContext::HasExtension(const char *name) {
  MakeCurrent();
  return openGL_->HasExtension(name);
}

void QGLContext::SetSeparateSpecular(bool on) {
  if (!openGL_->IsSupported(QOpenGL::SEPARATE_SPECULAR)) return;
  MakeCurrent();
  glLightModeli(GL_LIGHT_MODEL_COLOR_CONTROL, on ? GL_SEPARATE_SPECULAR_COLOR : GL_SINGLE_COLOR);
}

void QGLContext::Perspective(float fovy, float aspect, float nearZ, float farZ) {
  MakeCurrent();
  // 57.29578 degrees make a radian, so f is the cotangent of half the angle: fovy 90 gives f = 1,
  // and with aspect 2 m[0] becomes 0.5.
  float f = 1.0f / std::tan(fovy / 2 / 57.29578f);
  DMatrix4 p(0.0f);
  p.m[0] = f / aspect;
  p.m[5] = f;
  p.m[10] = (nearZ + farZ) / (nearZ - farZ);
  p.m[11] = -1;
  p.m[14] = 2 * nearZ * farZ / (nearZ - farZ);
  // The kept matrix is replaced while OpenGL's is multiplied, so the two agree only when
  // projection mode is on with identity loaded.
  projection_ = p;
  glMultMatrixf(projection_.m);
}

void QGLContext::LookAt(float eyeX, float eyeY, float eyeZ, float centreX, float centreY,
                        float centreZ, float upX, float upY, float upZ) {
  MakeCurrent();
  float forward[3] = {centreX - eyeX, centreY - eyeY, centreZ - eyeZ};
  float up[3] = {upX, upY, upZ};
  float side[3], up2[3];
  Normalize3(forward);
  Normalize3(up);
  // up need not be at right angles to forward, since up2 is rebuilt from side, but it must not be
  // parallel, or side becomes zero and the matrix flattens. An eye at (0, 0, 5) looking at the
  // origin with up (0, 1, 0) gives side (1, 0, 0).
  Cross3(forward, up, side);
  Normalize3(side);
  Cross3(side, forward, up2);
  Normalize3(up2);
  DMatrix4 r; // rows side, up', -forward
  for (int c = 0; c < 3; c++) {
    r.m[4 * c + 0] = side[c];
    r.m[4 * c + 1] = up2[c];
    r.m[4 * c + 2] = -forward[c];
  }
  DMatrix4 t;
  t.m[12] = -eyeX, t.m[13] = -eyeY, t.m[14] = -eyeZ;
  // The translation stands on the right, so points are moved by minus the eye before they are
  // turned.
  r.PostMultiply(t);
  modelView_ = r;
  glMultMatrixf(modelView_.m);
}

void QGLContext::StoreModelView() {
  MakeCurrent();
  glGetFloatv(GL_MODELVIEW_MATRIX, modelView_.m);
}

void QGLContext::StoreProjection() {
  MakeCurrent();
  glGetFloatv(GL_PROJECTION_MATRIX, projection_.m);
}

void QGLContext::GetModelViewProjection(DMatrix4 *out) {
  MakeCurrent();
  DMatrix4 mv;
  glGetFloatv(GL_MODELVIEW_MATRIX, mv.m);
  glGetFloatv(GL_PROJECTION_MATRIX, out->m);
  out->PostMultiply(mv);
}

// Works from kept values alone, so matrices changed by other OpenGL calls must first be read in
// with StoreModelView and StoreProjection. In a 640 x 480 viewport at (0, 0), p = (0, 0.5, 0)
// gives x 320, y 360 and depth 0.5.
void QGLContext::Project(const DVector3 *world, DVector3 *window) {
  DVector3 eye, p;
  modelView_.TransformPoint(*world, eye);
  projection_.TransformPoint(eye, p);
  window->Set((p.x + 1) * viewport_[2] / 2 + viewport_[0],
              (p.y + 1) * viewport_[3] / 2 + viewport_[1], (p.z + 1) / 2);
}

void QGLContext::UnProject(const DVector3 *window, DVector3 *world) {
  MakeCurrent();
  GLdouble mv[16], pr[16], x, y, z;
  GLint vp[4];
  glGetDoublev(GL_MODELVIEW_MATRIX, mv);
  glGetDoublev(GL_PROJECTION_MATRIX, pr);
  glGetIntegerv(GL_VIEWPORT, vp);
  if (IsChild() && !drawTarget_) {
    // Window points count from the region's corner, as Viewport does.
    int rx, ry, rw, rh;
    GetRegion(&rx, &ry, &rw, &rh);
    vp[0] -= rx, vp[1] -= ry;
  }
  if (gluUnProject(window->x, window->y, window->z, mv, pr, vp, &x, &y, &z) != GL_TRUE) {
    qwarn("gluUnProject failed");
    world->Set(0, 0, 0);
    return;
  }
  world->Set(float(x), float(y), float(z));
}

// This bind point covers reading and drawing, so both records change. The result is the earlier
// draw target only; a caller with a separate read target must save GetReadFBO first.
QFBOTarget *QGLContext::BindFBO(QFBOTarget *target, int flags) {
  QFBOTarget *previous = drawTarget_;
  if (glBindFramebufferEXT) glBindFramebufferEXT(GL_FRAMEBUFFER_EXT, FramebufferOf(target, flags));
  readTarget_ = drawTarget_ = target;
  // The scissor box depends on the draw target. A context not on record waits for BindCurrent, as
  // setting it now could change another context's scissor.
  if (current == this) ApplyRegion();
  return previous;
}

QFBOTarget *QGLContext::BindReadFBO(QFBOTarget *target, int flags) {
  QFBOTarget *previous = readTarget_;
  if (glBindFramebufferEXT)
    glBindFramebufferEXT(GL_READ_FRAMEBUFFER_EXT, FramebufferOf(target, flags));
  readTarget_ = target;
  return previous;
}

QFBOTarget *QGLContext::BindDrawFBO(QFBOTarget *target, int flags) {
  QFBOTarget *previous = drawTarget_;
  if (glBindFramebufferEXT)
    glBindFramebufferEXT(GL_DRAW_FRAMEBUFFER_EXT, FramebufferOf(target, flags));
  drawTarget_ = target;
  if (current == this) ApplyRegion();
  return previous;
}

// Acts on whichever context OpenGL holds, with no MakeCurrent first; QGLClear does the same.
void QGLDepthMask(bool flag) { glDepthMask(flag ? GL_TRUE : GL_FALSE); }

void QGLClear(GLbitfield mask) { glClear(mask); }

const char *QGetFramebufferStatusName(GLenum status) {
  switch (status) {
    case 0x8CD5:
      return "Framebuffer complete";
    case 0x8CD6:
      return "Framebuffer incomplete, duplicate attachment";
    case 0x8CD7:
      return "Framebuffer incomplete, missing attachment";
    case 0x8CD9:
      return "Framebuffer incomplete, attached images must have same dimensions\n";
    case 0x8CDA:
      return "Framebuffer incomplete, attached images must have same format\n";
    case 0x8CDB:
      return "Framebuffer incomplete, missing draw buffer";
    case 0x8CDC:
      return "Framebuffer incomplete, missing read buffer";
    case 0x8CDD:
      return "Unsupported framebuffer format";
    default:
      return "<qopengl:err_unknown>";
  }
}
