/*
 * Saves the viewport, the bound targets and three matrices on construction and restores them on
 * destruction; Target may be called any number of times in between.
 */
#include "world/renderer/worldfullscreen.h"

#include "platform/gl/pgl.h"
#include "vendax/gl/qglcontext.h"

WorldFullscreenPass::WorldFullscreenPass(QGLContext *context)
    : context_(context), draw_(context->GetDrawFBO()), read_(context->GetReadFBO()) {
  glGetIntegerv(GL_VIEWPORT, viewport_);
  glMatrixMode(GL_TEXTURE);
  glPushMatrix();
  // Only the texture matrix is reset here; Target resets the other two for each step.
  glLoadIdentity();
  glMatrixMode(GL_PROJECTION);
  glPushMatrix();
  glMatrixMode(GL_MODELVIEW);
  glPushMatrix();
}

WorldFullscreenPass::~WorldFullscreenPass() {
  context_->BindDrawFBO(draw_, 0);
  context_->BindReadFBO(read_, 0);
  glViewport(viewport_[0], viewport_[1], viewport_[2], viewport_[3]);
  glMatrixMode(GL_PROJECTION);
  glPopMatrix();
  glMatrixMode(GL_TEXTURE);
  glPopMatrix();
  // Restored last, so model-view is the current matrix mode afterwards.
  glMatrixMode(GL_MODELVIEW);
  glPopMatrix();
}

void WorldFullscreenPass::Target(int width, int height) {
  // The target's own size, not the window's: a target larger than the
  // window would otherwise be drawn only in part.
  glViewport(0, 0, width, height);
  glMatrixMode(GL_PROJECTION);
  glLoadIdentity();
  glOrtho(0, width, 0, height, -1, 1);
  glMatrixMode(GL_MODELVIEW);
  glLoadIdentity();
}
