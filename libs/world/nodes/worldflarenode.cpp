/*
 * Draws a lamp's glow as a quad whose size depends on the viewing angle and distance. Enter stores
 * the owner's transform, and Paint uses it to find the lamp in world space, gives up if the lamp
 * faces away, then sizes and builds the quad in the owner's space. The shader programs therefore
 * need a matrix that includes that transform, which SetProgramParameters supplies before the draw.
 */
#include "world/nodes/worldflarenode.h"

#include "kzm/camera/dcamera.h"
#include "kzm/gl/dpipe.h"
#include "kzm/gl/dtexture.h"
#include "kzm/shader/dshader.h"
#include "kzm/shader/dgpushadermanager.h"
#include "platform/gl/pgl.h"
#include "vendax/core/log.h"
#include "vendax/core/qinfo.h"
#include "vendax/gl/qglcontext.h"
#include "world/nodes/worldeffectshader.h"
#include "world/renderer/worldrenderer.h"
#include "world/scene/worldscene.h"

#include <algorithm>
#include <cmath>
#include <string>

WorldFlareNode::WorldFlareNode(WorldScene *s, const char *n, QInfo *settings, const char *prefix)
    : WorldGraphicsNode(s, n, "flare") {
  flags_ |= PAINTS_ITSELF;
  shader_ = WorldMakeEffectShader("WorldFlarePoly", 900);
  float *emission = shader_->layers[0].emission;
  // Set before the early return, so a flare without settings has the same emission as one whose
  // colour key is missing.
  emission[0] = emission[1] = emission[2] = 40;
  if (!settings) return;
  std::string p(prefix ? prefix : "");
  auto key = [&](const char *suffix) { return p + suffix; };
  float v[3];
  if (settings->GetFloats(key(".pos").c_str(), 3, v)) position_.Set(v[0], v[1], v[2]);
  if (settings->PathExists(key(".normal").c_str()) &&
      settings->GetFloats(key(".normal").c_str(), 3, v))
    SetNormal(DVector3(v[0], v[1], v[2]));
  else
    SetNormal(DVector3(0, 0, 1));
  const float colour[3] = {40, 40, 40};
  settings->GetFloats(key(".color").c_str(), 3, emission, colour);
  sizeFactor_ = settings->GetFloat(key(".size_factor").c_str(), 1);
  horizontalScale_ = settings->GetFloat(key(".hor_scale").c_str(), 1);
  intensity_ = settings->GetFloat(key(".intensity").c_str(), 1);
  if (settings->GetInt(key(".billboard").c_str(), 0) == 1) options_ |= FIXED_ORIENTATION;
  const float noOffset[2] = {0, 0};
  settings->GetFloats(key(".z_offset").c_str(), 2, depthOffset_, noOffset);
}

WorldFlareNode::~WorldFlareNode() { delete shader_; }

// A normal along (0, 1, 0) gives no basis with that same vector as up. The fallback replaces
// normal_ as well as the matrix, so the facing test in Paint and the quad's orientation agree.
void WorldFlareNode::SetNormal(const DVector3 &n) {
  normal_ = n;
  if (!orientation_.MakeBasis(n, DVector3(0, 1, 0))) {
    qwarn("WorldFlareNode:SetNormal(); can't use 'up' (0,1,0); using 0,0,1");
    normal_.Set(0, 0, 1);
    orientation_.MakeBasis(normal_, DVector3(0, 1, 0));
  }
}

// With both factors 1 and c = 1, distance 20 gives 0.5 x 2 = 1, and distance 100 is held at 0.5 x
// 5 = 2.5. At c = 0.5 and distance 20 only 0.03125 is left. The intensity must not be negative,
// since std::clamp needs its lower bound no greater than its upper.
float WorldFlareNode::QuadSize(float c, float distance) const {
  float d = std::clamp(distance * 0.1f, 0.75f * intensity_, 5 * intensity_);
  return std::pow(c, 5.0f) * 0.5f * sizeFactor_ * d;
}

void WorldFlareNode::BuildQuad(float a) {
  if (a == lastSize_) return;
  float h = horizontalScale_;
  // The horizontal scale stretches x only: a = 2 with scale 1.5 gives corners at x = ±3, y = ±2.
  // They are turned first and moved to the lamp's position afterwards, so the quad turns about its
  // own centre.
  localCorners_[0].Set(a * h, a, 0);
  localCorners_[1].Set(-a * h, a, 0);
  localCorners_[2].Set(-a * h, -a, 0);
  localCorners_[3].Set(a * h, -a, 0);
  for (int i = 0; i < 4; i++) {
    DVector3 d;
    orientation_.TransformVector(localCorners_[i], d);
    corners_[i].Set(d.x + position_.x, d.y + position_.y, d.z + position_.z);
  }
  lastSize_ = a;
}

int WorldFlareNode::Enter(WorldTraversal *t) {
  if (!shader_) return 0;
  WorldRenderBlock *b = WorldReserveEffectBlock(this, shader_, &geometry_, GL_TRIANGLES);
  // Paint reads the matrix whether or not there is a transform, so at depth 0 it has to be the
  // identity. The block points at this copy, which stays valid after the walk moves on.
  objectMatrix_.SetIdentity();
  if (t && t->depth > 0) {
    objectMatrix_ = t->transform;
    b->transform = &objectMatrix_;
  }
  return 0;
}

int WorldFlareNode::Paint(WorldRenderer *r) {
  if (r->GetPassMode() != WorldRenderer::PASS_COLOUR) return 0;
  DCamera *camera = scene_->GetCamera();
  DVector3 eye, w;
  camera->GetFrom(eye);
  objectMatrix_.TransformPoint(position_, w);
  DVector3 v(eye.x - w.x, eye.y - w.y, eye.z - w.z);
  float distance = std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z);
  v.Normalize();
  objectMatrix_.TransformVector(normal_, worldNormal_);
  // This is the cosine of the angle off the lamp's axis as long as the normal has unit length and
  // the transform does not scale.
  float c = worldNormal_.Dot(v);
  if (c <= 0) return 0; // the lamp faces away

  if (!(options_ & FIXED_ORIENTATION)) {
    // The inverted view holds the camera's axes in world space. The inverted object matrix cancels
    // the owner's rotation, which the modelview applies again when the quad is drawn. InvertRigid
    // suits only rotation with translation, so a scaled owner would break this.
    orientation_ = camera->view;
    orientation_.InvertRigid();
    DMatrix4 object = objectMatrix_;
    object.InvertRigid();
    orientation_.PostMultiply(object);
  }
  BuildQuad(QuadSize(c, distance));

  r->PrepareNodePaint(shader_);
  SetProgramParameters(r);
  DPipe *pipe = r->GetPipe();
  pipe->Enable(DPipe::DEPTH_TEST);
  pipe->Disable(DPipe::CULL_FACE);
  pipe->Disable(DPipe::LIGHTING);
  if (texture) {
    pipe->CurrentUnit().EnableTexture2D();
    texture->Select();
  } else {
    pipe->CurrentUnit().DisableTexture2D();
    glColor4f(0, 0, 0, 0.3f);
  }
  pipe->Enable(DPipe::BLEND);
  glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
  pipe->SetDepthFunc(GL_LEQUAL);
  glPolygonOffset(depthOffset_[0], depthOffset_[1]);
  pipe->Enable(DPipe::POLYGON_OFFSET_FILL);
  pipe->Disable(DPipe::DEPTH_WRITE);

  WorldDrawEffectQuad(corners_);

  WorldRestoreEffectState(pipe);
  return 0;
}

void WorldFlareNode::SetProgramParameters(WorldRenderer *r) {
  if (!shader_->vertexShader && !shader_->fragmentShader) return;
  // The quad's corners are in the owner's space: the programs get OpenGL's
  // modelview-projection (the walk's transform included), which the renderer
  // reads from the scene for a block with a transform.
  QGLContext *context = QGLContext::GetCurrent();
  if (!context) return;
  DMatrix4 &mvp = scene_->GetModelViewProjection();
  // This must be a copy, because mvp refers to the scene's own matrix. That matrix is overwritten
  // only while the parameters are sent and is put back at the end for later users.
  const DMatrix4 kept = mvp;
  context->GetModelViewProjection(&mvp);
  WorldRenderBlock block;
  block.node = this;
  block.shader = shader_;
  block.transform = &objectMatrix_;
  DPipe *pipe = r->GetPipe();
  GLint mode = GL_MODELVIEW;
  // The caller's matrix mode is saved, as the texture matrix is replaced by the identity while the
  // parameters are set.
  glGetIntegerv(GL_MATRIX_MODE, &mode);
  pipe->SetMatrixMode(GL_TEXTURE);
  glPushMatrix();
  glLoadIdentity();
  DGPUShaderManager *m = kzmGetGPUShaderManager();
  for (int ref : {shader_->vertexShader, shader_->fragmentShader})
    if (DGPUShader *p = ref ? m->GetGPUShader(ref) : nullptr)
      r->SetShaderParameters(shader_, p, &block);
  // Each frame pushes: the stack must not grow.
  glPopMatrix();
  pipe->SetMatrixMode(mode);
  mvp = kept;
}
