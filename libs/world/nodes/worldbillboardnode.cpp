/*
 * Draws two kinds of blended quad with immediate-mode OpenGL. On the walk, Enter reserves a render
 * block with an empty geometry record; Paint then sets the pipe's state, draws in the colour pass
 * only and switches depth writes back on. The billboard works out its corners from the camera at
 * each paint, while the single polygon draws the corners last given to SetCorners. Each node owns
 * the shader it makes and deletes it in its destructor.
 */
#include "world/nodes/worldbillboardnode.h"

#include "kzm/camera/dcamera.h"
#include "kzm/gl/dglobal.h"
#include "kzm/gl/dpipe.h"
#include "kzm/gl/dtexture.h"
#include "kzm/shader/dgpushadermanager.h"
#include "kzm/shader/dshader.h"
#include "platform/gl/pgl.h"
#include "world/nodes/worldeffectshader.h"
#include "world/renderer/worldrenderer.h"
#include "world/scene/worldscene.h"

#include <algorithm>
#include <cmath>

WorldBillBoardNode::WorldBillBoardNode(WorldScene *s, const char *n)
    : WorldGraphicsNode(s, n, "billboard") {
  flags_ |= PAINTS_ITSELF;
  DGPUShaderManager *m = kzmGetGPUShaderManager();
  vertexProgram_ = m->AttachVertexShader("data/renderer/shaders/floatingname_v.cg");
  fragmentProgram_ = m->AttachFragmentShader("data/renderer/shaders/floatingname_f.cg");
  shader_ = WorldMakeEffectShader("billboard", 1500);
  // The shader gets its own attachment to each program, apart from the one the node holds in
  // vertexProgram_ and fragmentProgram_ and releases in its destructor. A value of 0 means there
  // is no program to attach.
  if (vertexProgram_) shader_->vertexShader = m->Attach(vertexProgram_);
  if (fragmentProgram_) shader_->fragmentShader = m->Attach(fragmentProgram_);
}

WorldBillBoardNode::~WorldBillBoardNode() {
  if (kzmGetDGlobal()->gpuShaderManager) {
    DGPUShaderManager *m = kzmGetGPUShaderManager();
    if (vertexProgram_) m->Release(&vertexProgram_);
    if (fragmentProgram_) m->Release(&fragmentProgram_);
  }
  delete shader_;
}

// At fov 50 a distance of 20 gives 20 x 1 x 0.1 = 2; a distance of 5 gives 0.5, raised to 1, and
// 100 gives 10, cut to 5.
float WorldBillBoardNode::GrowFactor(float distance, float fov) {
  return std::clamp(distance * (fov / 50) * 0.1f, 1.0f, 5.0f);
}

int WorldBillBoardNode::Enter(WorldTraversal *t) {
  (void)t;
  if (shader_ && IsVisible()) WorldReserveEffectBlock(this, shader_, &geometry_, GL_TRIANGLES);
  return 0;
}

int WorldBillBoardNode::Paint(WorldRenderer *r) {
  if (!texture_ || r->GetPassMode() != WorldRenderer::PASS_COLOUR) return 0;
  r->PrepareNodePaint(shader_);
  WorldSetEffectViewProjection(shader_, scene_);
  DPipe *pipe = r->GetPipe();
  pipe->Enable(DPipe::CULL_FACE);
  pipe->Disable(DPipe::LIGHTING);
  pipe->CurrentUnit().EnableTexture2D();
  pipe->SetTexEnvMode(GL_MODULATE);
  glColor4f(1, 1, 1, alpha);
  pipe->Enable(DPipe::BLEND);
  glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
  texture_->Select();
  pipe->Enable(DPipe::DEPTH_TEST);
  pipe->SetDepthFunc(GL_LEQUAL);
  // The quad is blended, so it must not write depth: its transparent texels would hide whatever is
  // drawn behind it later.
  pipe->Disable(DPipe::DEPTH_WRITE);
  pipe->SetMatrixMode(GL_MODELVIEW);
  glPushMatrix();

  DCamera *camera = scene_->GetCamera();
  const float *m = camera->view.m;
  // The first two rows of the view matrix's rotation are the camera's right and up axes in world
  // space, so corners built from them face the viewer. They run bottom left, bottom right, top
  // right, top left, which is anticlockwise on screen.
  const DVector3 right(m[0], m[4], m[8]), up(m[1], m[5], m[9]);
  const DVector3 c[4] = {{-right.x - up.x, -right.y - up.y, -right.z - up.z},
                         {right.x - up.x, right.y - up.y, right.z - up.z},
                         {right.x + up.x, right.y + up.y, right.z + up.z},
                         {up.x - right.x, up.y - right.y, up.z - right.z}};
  // The size scales along world axes and counts from the centre, so it is a half extent: under a
  // level camera, SetSize(2, 1) gives a quad 4 wide and 2 high. SetSize puts the width in both x
  // and z to keep it the same at any heading.
  DVector3 s = size_, p = position;
  if (options & GROW) {
    DVector3 eye;
    camera->GetFrom(eye);
    DVector3 d(p.x - eye.x, p.y - eye.y, p.z - eye.z);
    float k = GrowFactor(std::sqrt(d.x * d.x + d.y * d.y + d.z * d.z), camera->fov);
    float h = s.y;
    s = DVector3(s.x * k, s.y * k, s.z * k);
    // Raises the centre by a quarter of the added half height, so more of the growth goes upwards.
    // With h = 2 and k = 3 the rise is (6 - 2) x 0.25 = 1.
    p.y += (k * h - h) * 0.25f;
  }
  static const float plain[4][2] = {{0, 0}, {1, 0}, {1, 1}, {0, 1}};
  static const float mirrored[4][2] = {{1, 0}, {0, 0}, {0, 1}, {1, 1}};
  const float(*uv)[2] = options & MIRROR ? mirrored : plain;
  glBegin(GL_QUADS);
  for (int i = 0; i < 4; i++) {
    glTexCoord2fv(uv[i]);
    glVertex3f(s.x * c[i].x + p.x, s.y * c[i].y + p.y, s.z * c[i].z + p.z);
  }
  glEnd();

  glPopMatrix();
  pipe->Enable(DPipe::DEPTH_TEST);
  pipe->CurrentUnit().EnableTexture2D();
  pipe->Enable(DPipe::DEPTH_WRITE);
  return 0;
}

WorldSinglePolyNode::WorldSinglePolyNode(WorldScene *s, const char *n)
    : WorldGraphicsNode(s, n, "singlepoly") {
  flags_ |= PAINTS_ITSELF;
  shader_ = WorldMakeEffectShader("WorldSinglePoly", 300);
}

WorldSinglePolyNode::~WorldSinglePolyNode() { delete shader_; }

// Takes x, y, z for each corner in turn. The order matters: Paint culls back faces, and
// WorldDrawEffectQuad ties a fixed image corner to each index.
void WorldSinglePolyNode::SetCorners(const float c[12]) {
  for (int i = 0; i < 4; i++) corners_[i].Set(c[3 * i], c[3 * i + 1], c[3 * i + 2]);
}

int WorldSinglePolyNode::Enter(WorldTraversal *t) {
  (void)t;
  if (shader_) WorldReserveEffectBlock(this, shader_, &geometry_, GL_TRIANGLES);
  return 0;
}

int WorldSinglePolyNode::Paint(WorldRenderer *r) {
  if (r->GetPassMode() != WorldRenderer::PASS_COLOUR) return 0;
  r->PrepareNodePaint(shader_);
  DPipe *pipe = r->GetPipe();
  pipe->Enable(DPipe::CULL_FACE);
  pipe->Disable(DPipe::LIGHTING);
  pipe->SetAlphaFunc(GL_ALWAYS, 0);
  pipe->Disable(DPipe::ALPHA_TEST);
  if (texture) {
    pipe->CurrentUnit().EnableTexture2D();
    texture->Select();
  } else {
    pipe->CurrentUnit().DisableTexture2D();
  }
  pipe->Enable(DPipe::BLEND);
  glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
  pipe->Enable(DPipe::DEPTH_TEST);
  pipe->SetDepthFunc(GL_LEQUAL);
  // The negative offset pulls the quad's depth towards the viewer, so a polygon lying on a surface
  // passes the GL_LEQUAL test instead of flickering against it.
  glPolygonOffset(-50, -15);
  pipe->Enable(DPipe::POLYGON_OFFSET_FILL);
  pipe->Disable(DPipe::DEPTH_WRITE);

  pipe->SetMatrixMode(GL_MODELVIEW);
  glPushMatrix();
  // Black under a modulating texture stays black, so a texture shapes the quad only through its
  // alpha.
  glColor4f(0, 0, 0, alpha);
  WorldDrawEffectQuad(corners_);
  glPopMatrix();

  WorldRestoreEffectState(pipe);
  return 0;
}
