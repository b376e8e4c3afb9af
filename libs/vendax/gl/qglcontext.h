// The OpenGL context of one native window. It remembers which context is
// current in the process so that wrappers make a context current only when
// another one was, runs the extension probe the first time it becomes
// current, keeps a software projection and model-view for projecting points,
// and binds render targets.
//
// A child window's context draws into its region of the top-level window:
// while it is current and draws to the window, the scissor box is the
// region and Viewport counts from the region's corner. Code that sets its
// own scissor box in a child adds GetRegion's corner and stays inside it.
#pragma once

#include "kzm/math/dmatrix4.h"
#include "kzm/math/dvector3.h"
#include "platform/gl/pgl.h"
#include "vendax/core/qobject.h"

#include <utility>
#include <vector>

class QXWindow;
class QOpenGL;
struct PGLContext;
struct QFBOTarget;

class QGLContext : public QObject {
public:
  enum { SELECT_FORCE = 0x1, SELECT_NO_PROBE = 0x2 }; // Select flags
  enum { BIND_MULTISAMPLE = 0x1 };                    // BindFBO flags

  // flags and mode are not read. With share, textures and display lists are
  // shared with it.
  QGLContext(QXWindow *drawable, int flags, QGLContext *share, int mode);
  ~QGLContext() override;
  QGLContext(const QGLContext &) = delete;
  QGLContext &operator=(const QGLContext &) = delete;

  const char *ClassName() const override { return "QGLContext"; }

  void Select(QXWindow *drawable = nullptr, int tag = 0, int flags = 0);
  static QGLContext *GetCurrent();
  static void SetCurrent(QGLContext *context); // the record only, not OpenGL
  void SetDrawable(QXWindow *drawable) { this->drawable_ = drawable; }
  QXWindow *GetDrawable() const { return drawable_; }
  PGLContext *GetHandle() const { return handle_; }

  // Wrappers: each makes the context current first when it isn't.
  void Swap();
  void Viewport(int x, int y, int width, int height);
  void DrawBuffer(GLenum buffer);
  void ReadBuffer(GLenum buffer);
  void Clear(GLbitfield mask);
  void MatrixMode(GLenum mode);
  void LoadIdentity();
  void Ortho(double left, double right, double bottom, double top, double nearZ, double farZ);
  void Disable(GLenum cap);
  void Enable(GLenum cap);
  void BlendFunc(GLenum source, GLenum destination);
  void Setup2D();             // pixels, origin bottom left
  void Setup3D(int distance); // perspective; z = 0 at one pixel a unit

  QOpenGL *GetOpenGL() const { return openGL_; }
  bool IsSupported(int bits) const;
  bool HasExtension(const char *name);
  void SetSeparateSpecular(bool on);

  // Software matrices, also multiplied onto OpenGL's current matrix.
  void Perspective(float fovy, float aspect, float nearZ, float farZ);
  void LookAt(float eyeX, float eyeY, float eyeZ, float centreX, float centreY, float centreZ,
              float upX, float upY, float upZ);
  void StoreModelView();
  void StoreProjection();
  const DMatrix4 &GetProjection() const { return projection_; }
  const DMatrix4 &GetModelView() const { return modelView_; }
  void GetModelViewProjection(DMatrix4 *out); // OpenGL's projection x model-view
  // World to window through the kept matrices and viewport.
  void Project(const DVector3 *world, DVector3 *window);
  // Window (x, y pixels, z depth 0..1) to world through OpenGL's matrices.
  void UnProject(const DVector3 *window, DVector3 *world);
  void GetViewport(int *x, int *y, int *width, int *height) const;
  // The drawable's place in its top-level surface (GL window coordinates).
  void GetRegion(int *x, int *y, int *width, int *height) const;
  void ApplyRegion(); // after a child region moved or changed size

  // Render targets, null for the window. The bind happens in whatever
  // context OpenGL holds current.
  QFBOTarget *BindFBO(QFBOTarget *target, int flags);
  QFBOTarget *BindReadFBO(QFBOTarget *target, int flags);
  QFBOTarget *BindDrawFBO(QFBOTarget *target, int flags);
  QFBOTarget *GetReadFBO() const { return readTarget_; }
  QFBOTarget *GetDrawFBO() const { return drawTarget_; }

  // A texture made in this context for a caller's key (0 when none); it goes
  // with the context.
  unsigned GetKeptTexture(unsigned key) const;
  void KeepTexture(unsigned key, unsigned texture);

private:
  void MakeCurrent(); // the implicit selection
  void BindCurrent();
  bool IsChild() const;

  QXWindow *drawable_;
  int tag_;
  PGLContext *handle_ = nullptr;
  DMatrix4 projection_, modelView_;
  int viewport_[4] = {0, 0, 0, 0};
  QOpenGL *openGL_;
  QFBOTarget *readTarget_ = nullptr, *drawTarget_ = nullptr;
  std::vector<std::pair<unsigned, unsigned>> keptTextures_; // key, texture
};

void QGLDepthMask(bool flag);
void QGLClear(GLbitfield mask);
// Text of a framebuffer status code.
const char *QGetFramebufferStatusName(GLenum status);
