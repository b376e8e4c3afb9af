/*
 * Brightens the finished picture by blending one grey quad over the window. RPaintScreenFlash sets
 * the state through RSetGLState and draws between RBeginPixelDrawing and REndPixelDrawing, which
 * must be paired because they push and pop both matrix stacks.
 */
#include "engine/manager/rscreenflash.h"

#include "engine/manager/rmanager.h"
#include "kzm/gl/dpipe.h"
#include "kzm/gl/drendererlink.h"
#include "platform/gl/pgl.h"

void RSetGLState(int bit, unsigned cap, bool on) {
  if (DPipe *pipe = kzmGetActivePipe()) {
    if (on)
      pipe->Enable(bit);
    else
      pipe->Disable(bit);
  } else if (bit == DPipe::DEPTH_WRITE) {
    glDepthMask(on ? GL_TRUE : GL_FALSE);
  } else if (on) {
    glEnable(cap);
  } else {
    glDisable(cap);
  }
}

void RBeginPixelDrawing() {
  int w = RMGR ? RMGR->windowWidth : 1, h = RMGR ? RMGR->windowHeight : 1;
  glMatrixMode(GL_PROJECTION);
  glPushMatrix();
  glLoadIdentity();
  glOrtho(0, w, 0, h, -1, 1);
  glMatrixMode(GL_MODELVIEW);
  glPushMatrix();
  glLoadIdentity();
}

void REndPixelDrawing() {
  // The modelview matrix goes first, so what is drawn in between must leave that mode current.
  glPopMatrix();
  glMatrixMode(GL_PROJECTION);
  glPopMatrix();
  glMatrixMode(GL_MODELVIEW);
}

void RPaintScreenFlash(float level) {
  int w = RMGR ? RMGR->windowWidth : 1, h = RMGR ? RMGR->windowHeight : 1;
  RSetGLState(DPipe::DEPTH_WRITE, 0, false);
  RSetGLState(DPipe::DEPTH_TEST, GL_DEPTH_TEST, false);
  RSetGLState(DPipe::LIGHTING, GL_LIGHTING, false);
  RSetGLState(DPipe::CULL_FACE, GL_CULL_FACE, false);
  RSetGLState(DPipe::TEXTURE_2D, GL_TEXTURE_2D, false);
  RSetGLState(DPipe::BLEND, GL_BLEND, true);
  // The result is old + level * (1 - old): at level 0.5, 0.2 becomes 0.6 and 0.8 becomes 0.9.
  glBlendFunc(GL_ONE_MINUS_DST_COLOR, GL_ONE);
  RBeginPixelDrawing();
  glColor3f(level, level, level);
  glBegin(GL_QUADS);
  glVertex2i(0, 0);
  glVertex2i(w, 0);
  glVertex2i(w, h);
  glVertex2i(0, h);
  glEnd();
  REndPixelDrawing();
  RSetGLState(DPipe::DEPTH_WRITE, 0, true);
}
