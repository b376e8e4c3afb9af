// The frame of a full-screen pass: remembers the context's render targets,
// saves the texture, projection and model-view matrices, and gives each step
// a pixel projection over the target it draws into. All restored on leaving.
#pragma once

class QGLContext;
struct QFBOTarget;

class WorldFullscreenPass {
public:
  explicit WorldFullscreenPass(QGLContext *context);
  ~WorldFullscreenPass();
  WorldFullscreenPass(const WorldFullscreenPass &) = delete;
  WorldFullscreenPass &operator=(const WorldFullscreenPass &) = delete;

  // Viewport and pixel projection of a width x height target.
  void Target(int width, int height);

private:
  QGLContext *context_;
  QFBOTarget *draw_, *read_;
  int viewport_[4];
};
