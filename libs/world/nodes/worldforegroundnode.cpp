/*
 * Fades the picture to and from black. FadeTo only sets a target; Update moves the fader's output
 * towards it, and Paint multiplies that output by the alpha scale to get the rectangle's opacity.
 * Enter reserves a block for the renderer, but Paint can also be called directly with a null
 * renderer.
 */
#include "world/nodes/worldforegroundnode.h"

#include "kzm/gl/dglobal.h"
#include "kzm/gl/dpipe.h"
#include "kzm/gl/drendererlink.h"
#include "kzm/shader/dshader.h"
#include "platform/gl/pgl.h"
#include "vendax/core/log.h"
#include "world/nodes/worldeffectshader.h"
#include "world/renderer/worldrenderer.h"

void WorldForegroundNode::Fader::Update(float target, float dt) {
  // The derivative term divides by dt, so a step near zero is skipped and leaves the state
  // unchanged.
  if (dt < 0.00001f) return;
  prevError = error;
  error = target - output;
  integral += dt * i * error;
  // The proportional term does not depend on dt. With the default gains and target 1, the output
  // goes from 0 to 0.002, then to 0.002 + 0.002 x 0.998 = 0.003996.
  output += p * error + integral + d * (error - prevError) / dt;
}

WorldForegroundNode::WorldForegroundNode(WorldScene *s, const char *n)
    : WorldGraphicsNode(s, n, "particle") {
  flags_ |= WANTS_UPDATE | PAINTS_ITSELF;
  shader_ = WorldMakeEffectShader("fgr", 1000);
}

WorldForegroundNode::~WorldForegroundNode() { delete shader_; }

void WorldForegroundNode::FadeTo(float alpha) {
  qmsg("WorldFgr: FadeTo(%.3f)\n", alpha);
  targetAlpha_ = alpha;
}

void WorldForegroundNode::FadeIn() {
  qmsg("Fgr fadein\n");
  FadeTo(1);
}

void WorldForegroundNode::FadeOut() {
  qmsg("Fgr fadeout\n");
  FadeTo(0);
}

// Setting the output along with the target makes the change immediate, with no fade.
void WorldForegroundNode::SetAlpha(float alpha) {
  targetAlpha_ = alpha;
  fader_.output = alpha;
}

int WorldForegroundNode::Update(float dt) {
  fader_.Update(targetAlpha_, dt);
  return 0;
}

int WorldForegroundNode::Enter(WorldTraversal *t) {
  (void)t;
  // The test is on the fader's output before the alpha scale. Rising from 0 to 1 with the default
  // gains, it passes at the 26th update.
  if (!shader_ || fader_.output < 0.05f) return 0;
  WorldReserveEffectBlock(this, shader_, &geometry_, GL_TRIANGLES);
  return 0;
}

int WorldForegroundNode::Paint(WorldRenderer *r) {
  DPipe *pipe;
  if (r) {
    r->PrepareNodePaint(shader_);
    pipe = r->GetPipe();
  } else {
    DRendererLink *active = kzmGetDGlobal()->renderer;
    pipe = active ? active->GetPipe() : nullptr;
  }
  // Without any renderer there is no state cache to draw through.
  if (!pipe) return 0;
  pipe->Disable(DPipe::DEPTH_TEST);
  pipe->Enable(DPipe::CULL_FACE);
  pipe->Disable(DPipe::LIGHTING);
  pipe->SetTexEnvMode(GL_MODULATE);
  float a = alphaScale_ * fader_.output;
  if (a <= 0) return 0;

  GLint mode = GL_MODELVIEW;
  glGetIntegerv(GL_MATRIX_MODE, &mode);
  pipe->CurrentUnit().DisableTexture2D();
  glColor4f(0, 0, 0, a);
  pipe->Enable(DPipe::BLEND);
  glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
  pipe->SetMatrixMode(GL_PROJECTION);
  glPushMatrix();
  glLoadIdentity();
  // With identity matrices and this projection, the rectangle from -1 to 1 fills the viewport
  // whatever the camera does.
  glOrtho(-1, 1, -1, 1, -1, 1);
  pipe->SetMatrixMode(GL_MODELVIEW);
  glPushMatrix();
  glLoadIdentity();
  glRectf(-1, -1, 1, 1);
  glPopMatrix();
  pipe->SetMatrixMode(GL_PROJECTION);
  glPopMatrix();
  pipe->SetMatrixMode(GL_MODELVIEW);
  pipe->SetMatrixMode(mode);
  return 0;
}
