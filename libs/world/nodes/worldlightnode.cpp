/*
 * Adds a projected image to geometry that has already been drawn. The constructor attaches the two
 * GPU programs, and Enter reserves a render light on a walk once an image has been set. The pass
 * itself is a bracket: BeginLightPass loads the texture matrix, the uniforms and the blend state,
 * SetBlockParameters adjusts the uniforms for one block, and EndLightPass unbinds the programs and
 * puts the matrix mode back. The image's path is described by lightMatrix together with fov,
 * aspect, nearZ and farZ.
 */
#include "world/nodes/worldlightnode.h"

#include "kzm/gl/dglobal.h"
#include "kzm/gl/dpipe.h"
#include "kzm/gl/dtexture.h"
#include "kzm/render/dfrustum.h"
#include "kzm/shader/dgpushadermanager.h"
#include "kzm/shader/dshader.h"
#include "vendax/core/qtimer.h"
#include "world/renderer/worldrenderer.h"
#include "world/scene/worldscene.h"
#include "world/scene/worldscenerenderer.h"

#include <string>

WorldLightNode::WorldLightNode(WorldScene *s, const char *n, const char *shaderFolder)
    : WorldGraphicsNode(s, n, "light") {
  flags_ |= WANTS_UPDATE | PAINTS_ITSELF;
  shader_ = new DShader();
  shader_->name = "lightPrj";
  shader_->SetSortKey(900);
  shader_->layerCount = 1;
  // The surfaces lit are already in the depth buffer: less-or-equal lets the same depth pass
  // again, and nothing new needs to be written.
  shader_->layers[0].layerFlags &= ~uint32_t(DShaderLayer::DEPTH_WRITE);
  shader_->layers[0].depthFunc = GL_LEQUAL;
  shader_->layers[0].texEnvMode = GL_MODULATE;
  projectorFrustum_ = new DFrustum();
  timer_ = new QTimer();
  DGPUShaderManager *m = kzmGetGPUShaderManager();
  std::string folder(shaderFolder ? shaderFolder : "");
  vertexRef_ = m->AttachVertexShader((folder + "/projected_texture_v.cg").c_str());
  fragmentRef_ = m->AttachFragmentShader((folder + "/projected_texture_f.cg").c_str());
  // A failed attach leaves a null program; HasPrograms then keeps the light out of Enter and
  // BeginLightPass.
  vertexProgram_ = vertexRef_ ? m->GetGPUShader(vertexRef_) : nullptr;
  fragmentProgram_ = fragmentRef_ ? m->GetGPUShader(fragmentRef_) : nullptr;
}

WorldLightNode::~WorldLightNode() {
  // The references are handed back only while the manager still exists, as at shutdown it may go
  // first.
  if (kzmGetDGlobal()->gpuShaderManager) {
    DGPUShaderManager *m = kzmGetGPUShaderManager();
    m->Release(&vertexRef_);
    m->Release(&fragmentRef_);
  }
  vertexProgram_ = fragmentProgram_ = nullptr;
  delete shader_;
  delete timer_;
  delete projectorFrustum_;
}

void WorldLightNode::SetTexture(DTexture *t) {
  texture = t;
  if (!t) return;
  // glTexParameteri acts on the bound texture, so the image has to be selected first. Clamping
  // stops it from repeating outside the projected rectangle.
  t->Select();
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP);
}

int WorldLightNode::Enter(WorldTraversal *t) {
  WorldSceneRenderer *r = scene_->GetRenderer();
  if (!shader_ || !texture || !HasPrograms() || !IsVisible() || !r ||
      !(r->GetOptions() & WorldRenderer::PROJECTED_LIGHTS))
    return 0;
  WorldRenderLight *l = scene_->ReserveRenderLight(this);
  l->matrix = t->transform;
  return 0;
}

void WorldLightNode::BeginLightPass() {
  if (!texture || !HasPrograms()) return;
  DPipe *pipe = scene_->GetPipe();
  // The projected-texture program samples unit 0.
  pipe->SetTexUnit(0);
  texture->Select();
  pipe->SetMatrixMode(GL_TEXTURE);
  glLoadIdentity();

  // Culled by the volume the texture is projected into. (Set back by far it
  // would hold the space behind the light and skip what the light falls on.)
  DMatrix4 p, inverse;
  // Projection times the inverse of the light's placement takes world space to the light's clip
  // space, and the frustum planes are extracted from that product. The inverse is a rigid one, so
  // lightMatrix must hold only rotation and translation, no scale.
  p.SetPerspective(fov, aspect, nearZ, farZ);
  lightMatrix.GetRigidInverse(inverse);
  p.PostMultiply(inverse);
  projectorFrustum_->ExtractPlanes(p);
  projectorFrustum_->combined = lightMatrix;

  // Maps clip coordinates from -1..1 to texture coordinates 0..1: -1 * 0.5 + 0.5 = 0 and 1 * 0.5 +
  // 0.5 = 1. GL applies the last matrix multiplied first, so a point goes through the inverse, the
  // perspective, the scale and then the shift.
  glTranslatef(0.5f, 0.5f, 0.5f);
  glScalef(0.5f, 0.5f, 0.5f);
  DMatrix4 persp;
  persp.SetPerspective(fov, aspect, nearZ, farZ);
  glMultMatrixf(persp.m);
  glMultMatrixf(inverse.m);

  using U = DGPUShader;
  // Set after the texture matrix is complete, because the state matrix is taken from GL as it
  // stands.
  if (DGPUUniform *u = vertexProgram_->GetUniform(U::TEXTURE_MATRIX))
    u->SetStateMatrix(CG_GL_TEXTURE_MATRIX, CG_GL_MATRIX_IDENTITY);
  if (DGPUUniform *u = vertexProgram_->GetUniform(U::MODEL_VIEW_PROJ))
    u->SetStateMatrix(CG_GL_MODELVIEW_PROJECTION_MATRIX, CG_GL_MATRIX_IDENTITY);
  if (DGPUUniform *u = vertexProgram_->GetUniform(U::MODEL_MATRIX)) u->SetMatrix(lightMatrix.m);
  if (DGPUUniform *u = vertexProgram_->GetUniform(U::FAR)) u->Set1f(farZ);
  if (DGPUUniform *u = vertexProgram_->GetUniform(U::CENTER))
    u->Set3f(lightMatrix.m[12], lightMatrix.m[13], lightMatrix.m[14]);
  if (DGPUUniform *u = fragmentProgram_->GetUniform(U::TEXTURE_MATRIX))
    u->SetStateMatrix(CG_GL_TEXTURE_MATRIX, CG_GL_MATRIX_IDENTITY);
  if (DGPUUniform *u = fragmentProgram_->GetUniform(U::LIGHT_COLOR))
    u->Set3f(colour[0], colour[1], colour[2]);
  DGPUShaderManager *m = kzmGetGPUShaderManager();
  m->Bind(vertexRef_);
  m->Bind(fragmentRef_);

  pipe->Enable(DPipe::BLEND);
  // The destination factor of one adds the light to the colour already there instead of replacing
  // it.
  glBlendFunc(GL_SRC_ALPHA, GL_ONE);
  pipe->Enable(DPipe::DEPTH_TEST);
  pipe->SetDepthFunc(GL_LEQUAL);
  pipe->Disable(DPipe::DEPTH_WRITE);
}

void WorldLightNode::SetBlockParameters(const DMatrix4 *transform, const DShader *s) {
  if (!HasPrograms()) return;
  using U = DGPUShader;
  // Replaces the light's own matrix that BeginLightPass put in this uniform; a block without a
  // transform gets the identity, so the previous block's matrix does not linger.
  if (DGPUUniform *u = vertexProgram_->GetUniform(U::MODEL_MATRIX))
    u->SetMatrix(transform ? transform->m : kzmGetDGlobal()->identityMatrix.m);
  if (DGPUUniform *u = fragmentProgram_->GetUniform(U::SCALE)) u->Set1f(s->bounceAmount);
  if (DGPUUniform *u = fragmentProgram_->GetUniform(U::ALPHA)) u->Set1f(s->bounceAlpha);
}

void WorldLightNode::EndLightPass() {
  if (kzmGetDGlobal()->gpuShaderManager) kzmGetGPUShaderManager()->Unbind();
  DPipe *pipe = scene_->GetPipe();
  // Unit 0's texture matrix still holds the projection and would distort later texturing, so it is
  // cleared before returning to modelview.
  pipe->SetMatrixMode(GL_TEXTURE);
  glLoadIdentity();
  glPolygonOffset(0, 0);
  pipe->SetMatrixMode(GL_MODELVIEW);
}
