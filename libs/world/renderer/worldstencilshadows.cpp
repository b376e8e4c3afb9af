// The stencil pass over the shadow volumes registered with the scene's
// world. Modes 1 and 2 count, per pixel, how many volumes the visible
// surface lies in and darken the pixels inside one; mode 1 counts the side
// quads in front of the surface (cheap, wrong with the eye inside a volume),
// mode 2 the sides and caps behind it (right wherever the eye is). Modes 3
// and 4 show the volumes themselves, see-through or as outlines.
#include "kzm/gl/dpipe.h"
#include "kzm/render/dshadowvolume.h"
#include "kzm/render/dworld.h"
#include "vendax/core/log.h"
#include "world/renderer/worldrenderer.h"
#include "world/scene/worldscene.h"

namespace {

// How dark a shadowed pixel gets: half of its colour stays.
constexpr float SHADOW_ALPHA = 0.5f;

template <class F> void ForEachVolume(DWorld *world, F paint) {
  for (int i = 0; i < world->shadowVolumeCount; i++)
    if (DShadowVolume *v = world->shadowVolumes[size_t(i)]) paint(v);
}

} // namespace

void WorldRenderer::SetStencilShadowMode(int mode) {
  stencilShadowMode_ = mode >= 0 && mode < STENCIL_SHADOW_MODES ? mode : STENCIL_SHADOWS_OFF;
}

void WorldRenderer::RenderShadowVolumes() {
  if (stencilShadowMode_ == STENCIL_SHADOWS_OFF || !pipe_ || !scene_) return;
  DWorld *world = scene_->GetWorld();
  if (!world || world->shadowVolumeCount == 0) return;

  const bool cullWas = pipe_->enable & DPipe::CULL_FACE;
  const int cullFaceWas = pipe_->cullFace;
  const int depthFuncWas = pipe_->depthFunc;
  pipe_->SetMatrixMode(GL_MODELVIEW);
  pipe_->Disable(DPipe::LIGHTING);
  pipe_->Disable(DPipe::FOG);
  pipe_->Disable(DPipe::ALPHA_TEST);
  pipe_->Disable(DPipe::TEXTURE_2D);
  pipe_->Disable(DPipe::DEPTH_WRITE);

  switch (stencilShadowMode_) {
    case STENCIL_SHADOWS_ZPASS:
    case STENCIL_SHADOWS_ZFAIL: {
      GLint stencilBits = 0;
      glGetIntegerv(GL_STENCIL_BITS, &stencilBits);
      if (stencilBits == 0) {
        // Without a stencil buffer every pixel would pass the test and the
        // whole view would darken.
        if (!toldNoStencil_)
          qwarn("WorldRenderer: stencil shadow mode %d, but the frame has no stencil buffer; "
                "no shadows drawn",
                stencilShadowMode_);
        toldNoStencil_ = true;
        break;
      }
      CountShadowVolumes(stencilShadowMode_ == STENCIL_SHADOWS_ZFAIL);
      DarkenCountedPixels();
      break;
    }
    case STENCIL_SHADOWS_SOLID:
      pipe_->Disable(DPipe::CULL_FACE);
      glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
      ForEachVolume(world, [&](DShadowVolume *v) { v->PaintSolid(pipe_); });
      break;
    case STENCIL_SHADOWS_WIRE:
      ForEachVolume(world, [&](DShadowVolume *v) { v->PaintWire(pipe_); });
      break;
    default:
      break;
  }

  if (cullWas)
    pipe_->Enable(DPipe::CULL_FACE);
  else
    pipe_->Disable(DPipe::CULL_FACE);
  pipe_->SetCullFace(cullFaceWas);
  pipe_->SetDepthFunc(depthFuncWas);
  pipe_->Enable(DPipe::DEPTH_WRITE);
  glColor4f(1, 1, 1, 1);
  ForgetLoopState();
}

// Front faces count up and back faces down, so a pixel ends non-zero where
// the surface lies inside a volume. Both counts wrap, so the order of the
// faces does not matter.
void WorldRenderer::CountShadowVolumes(bool zFail) {
  DWorld *world = scene_->GetWorld();
  glClearStencil(0);
  glClear(GL_STENCIL_BUFFER_BIT); // projected shadows may have marked it
  glColorMask(GL_FALSE, GL_FALSE, GL_FALSE, GL_FALSE);
  pipe_->Enable(DPipe::DEPTH_TEST);
  pipe_->SetDepthFunc(GL_LESS);
  pipe_->Disable(DPipe::BLEND);
  pipe_->Enable(DPipe::CULL_FACE);
  glEnable(GL_STENCIL_TEST);
  glStencilFunc(GL_ALWAYS, 0, ~0u);
  glStencilMask(~0u);
  for (int face : {GL_BACK, GL_FRONT}) {
    pipe_->SetCullFace(face);
    const GLenum count = (face == GL_BACK) != zFail ? GL_INCR_WRAP : GL_DECR_WRAP;
    if (zFail)
      glStencilOp(GL_KEEP, count, GL_KEEP);
    else
      glStencilOp(GL_KEEP, GL_KEEP, count);
    ForEachVolume(world, [&](DShadowVolume *v) {
      v->Paint(pipe_);
      if (zFail) v->PaintCaps(pipe_);
    });
  }
  glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
}

// One quad over the view, drawn where the count is not 0; it clears the
// count as it goes, so the stencil buffer is left as the frame had it.
void WorldRenderer::DarkenCountedPixels() {
  pipe_->Disable(DPipe::CULL_FACE);
  pipe_->Disable(DPipe::DEPTH_TEST);
  pipe_->Enable(DPipe::BLEND);
  glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
  glStencilFunc(GL_NOTEQUAL, 0, ~0u);
  glStencilOp(GL_ZERO, GL_ZERO, GL_ZERO);
  pipe_->SetMatrixMode(GL_PROJECTION);
  glPushMatrix();
  glLoadIdentity();
  pipe_->SetMatrixMode(GL_MODELVIEW);
  glPushMatrix();
  glLoadIdentity();
  glColor4f(0, 0, 0, SHADOW_ALPHA);
  glBegin(GL_QUADS);
  glVertex2f(-1, -1);
  glVertex2f(1, -1);
  glVertex2f(1, 1);
  glVertex2f(-1, 1);
  glEnd();
  glPopMatrix();
  pipe_->SetMatrixMode(GL_PROJECTION);
  glPopMatrix();
  pipe_->SetMatrixMode(GL_MODELVIEW);
  glDisable(GL_STENCIL_TEST);
  glStencilFunc(GL_ALWAYS, 0, ~0u);
  glStencilOp(GL_KEEP, GL_KEEP, GL_KEEP);
  pipe_->Disable(DPipe::BLEND);
}
