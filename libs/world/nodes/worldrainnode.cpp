/*
 * Draws rain or snow in one of two ways, chosen by method_. For particles, LoadSettings fills
 * static GPU buffers with one box of random quads, Update drifts the offset of each active box,
 * and PaintParticles draws that same box once per active offset. For streaks, PaintStreaks slides
 * a texture over a window-sized quad by a timer and needs no buffers. SetRain and SetSnow set the
 * amount that both ways use, and the speed and size that only the particles use.
 */
#include "world/nodes/worldrainnode.h"

#include "kzm/camera/dcamera.h"
#include "kzm/gl/dglobal.h"
#include "kzm/gl/dpipe.h"
#include "kzm/gl/dtexture.h"
#include "kzm/gl/dtexturemanager.h"
#include "kzm/shader/dgpushader.h"
#include "kzm/shader/dgpushadermanager.h"
#include "kzm/shader/dgpuuniform.h"
#include "kzm/shader/dshader.h"
#include "platform/gl/pgl.h"
#include "vendax/core/log.h"
#include "vendax/core/memory.h"
#include "vendax/core/qinfo.h"
#include "vendax/core/qrandom.h"
#include "vendax/core/qtimer.h"
#include "vendax/gl/qglcontext.h"
#include "world/nodes/worldeffectshader.h"
#include "world/renderer/worldrenderer.h"
#include "world/scene/worldenvironment.h"
#include "world/scene/worldscene.h"
#include "world/scene/worldscenehost.h"

#include <algorithm>
#include <cmath>
#include <string>

namespace {

// The eye of the last particle paint of any rain node.
DVector3 previousEye(0, 0, 0);

// Keeps 14 random bits, so the result runs from 0 in steps of 20/16384 and stays just under 20,
// the size of a box.
float RandomCoordinate() { return float(QRandom() & 0x3fff) * 20.0f / 16384.0f; }

} // namespace

WorldRainNode::WorldRainNode(WorldScene *s, const char *n) : WorldGraphicsNode(s, n, "rain") {
  flags_ |= WANTS_UPDATE | PAINTS_ITSELF;
  shader_ = WorldMakeEffectShader("rain", 1000);
  timer_ = new QTimer();
}

// Each manager is tested for null before a handle goes back to it, so the node can still be
// deleted once they are gone. Textures passed to AddTexture are not released here.
WorldRainNode::~WorldRainNode() {
  DGlobal *g = kzmGetDGlobal();
  if (snowflakeTexture_ && g->textureManager) g->textureManager->Release(&snowflakeTexture_);
  if (g->gpuShaderManager) {
    DGPUShaderManager *m = kzmGetGPUShaderManager();
    if (vertexProgram_) m->Release(&vertexProgram_);
    if (fragmentProgram_) m->Release(&fragmentProgram_);
  }
  for (uint32_t *b : {&vertexBuffer_, &texcoordBuffer_, &indexBuffer_}) {
    // A buffer that was never made has the name 0 and is skipped, so glDeleteBuffersARB isn't
    // called where buffer objects are missing.
    if (*b) glDeleteBuffersARB(1, b);
    *b = 0;
  }
  delete shader_;
  delete timer_;
}

// Keeps the bare pointer, so the texture must outlive its use here. A sixth one is refused with a
// warning; PaintStreaks draws with the first one added.
void WorldRainNode::AddTexture(DTexture *t) {
  if (textureCount_ >= MAX_TEXTURES) {
    qwarn("WorldRainNode:AddTexture(); out of textures");
    return;
  }
  textures_[textureCount_++] = t;
}

// Rain is fast, faint, thin and long (0.01 by 0.25); snow is slow, brighter and almost square
// (0.05 by 0.07).
void WorldRainNode::SetRain(float a) { SetPrecipitation(RAIN, a, 0.1f, 6.5f, 0.01f, 0.25f); }

void WorldRainNode::SetSnow(float a) { SetPrecipitation(SNOW, a, 0.2f, 1.2f, 0.05f, 0.07f); }

// Only the vertical speed is replaced; velocity_.x and velocity_.z keep their values. The fall
// must not be 0, because PaintParticles divides by it.
void WorldRainNode::SetPrecipitation(int t, float a, float alpha, float fall, float width,
                                     float length) {
  type_ = t;
  amount_ = a;
  alphaBase_ = alpha;
  velocity_.y = fall;
  sizeX_ = width;
  sizeY_ = length;
}

// An amount of 0.33 covers 6.6 boxes: 7 are drawn and the last gets an alpha factor of 0.6, so the
// density grows smoothly instead of box by box. A fraction up to 0.01 adds no box, so 1.0 gives 20
// boxes with a last factor of 1. The clamp keeps the count inside boxes_ for amounts outside 0 to
// 1.
WorldRainNode::ActiveBoxes WorldRainNode::GetActiveBoxes(float amount) {
  float a = amount * float(BOXES);
  float whole = std::floor(a);
  float fraction = a - whole;
  int n = int(whole) + (fraction > 0.01f ? 1 : 0);
  return {std::clamp(n, 0, int(BOXES)), fraction > 0.01f ? fraction : 1.0f};
}

// An eye that moved 0.25 units gives 15 units a second and a fade of 5/40 = 0.125, so a base alpha
// of 0.1 is painted as 0.0875.
float WorldRainNode::SpeedFade(float moved) {
  return std::clamp((moved * 60 - 10) / 40, 0.0f, 0.5f);
}

int WorldRainNode::Update(float dt) {
  if (method_ != PARTICLES) return 0;
  int n = GetActiveBoxes(amount_).count;
  for (int i = 0; i < n; i++) {
    RainBox &b = boxes_[i];
    // A box repeats every 20 units, so dropping whole multiples is not seen and keeps the offset
    // small: 19.9 plus a step of 0.65 becomes 0.55. Boxes beyond the active count stand still
    // until the amount reaches them.
    b.x = std::fmod(b.x + b.speed * velocity_.x * dt, 20.0f);
    b.y = std::fmod(b.y + b.speed * velocity_.y * dt, 20.0f);
    b.z = std::fmod(b.z + b.speed * velocity_.z * dt, 20.0f);
  }
  return 0;
}

void WorldRainNode::LoadSettings(QInfo *settings, const char *prefix, const char *programFolder) {
  std::string p(prefix ? prefix : "");
  method_ = settings->GetInt((p + ".method").c_str(), 1);
  std::string key = p + ".particles_per_box";
  particlesPerBox_ = settings->GetInt(key.c_str(), 10000);
  // Four vertices a particle make 43600 at the maximum of 10900, which 16-bit indices can still
  // address; beyond 16384 particles they would wrap round.
  if (particlesPerBox_ > MAX_PARTICLES_PER_BOX) {
    qwarn("WorldRainNode: %s is %d, max is %d; clamping", key.c_str(), particlesPerBox_,
          int(MAX_PARTICLES_PER_BOX));
    particlesPerBox_ = MAX_PARTICLES_PER_BOX;
  }
  // Every box holds at least one particle: empty buffers can't be made.
  if (particlesPerBox_ < 1) particlesPerBox_ = 1;
  if (method_ != PARTICLES) return;
  CreateParticles(programFolder);
  for (RainBox &b : boxes_) {
    b.x = RandomCoordinate();
    b.y = RandomCoordinate();
    b.z = RandomCoordinate();
    // Speeds run from 0.75 to just under 1.25. All boxes draw the same particles, so the differing
    // speeds and offsets keep them from moving as one visible pattern.
    b.speed = float(QRandom() & 0xff) * 0.5f / 256.0f + 0.75f;
  }
}

void WorldRainNode::CreateParticles(const char *programFolder) {
  DGlobal *g = kzmGetDGlobal();
  if (!snowflakeTexture_ && g->textureManager) {
    snowflakeTexture_ = g->textureManager->Attach("data/images/snowflake.tga");
    if (DTexture *t = g->textureManager->GetTexture(snowflakeTexture_))
      t->SetWrap(GL_CLAMP, GL_CLAMP, GL_REPEAT, GL_REPEAT);
  }
  DGPUShaderManager *m = kzmGetGPUShaderManager();
  std::string folder(programFolder ? programFolder : "");
  // A handle already held is kept, so a second call attaches nothing twice; a different folder
  // then has no effect on programs that are already attached.
  if (!vertexProgram_) vertexProgram_ = m->AttachVertexShader((folder + "/rain_v.cg").c_str());
  if (!fragmentProgram_)
    fragmentProgram_ = m->AttachFragmentShader((folder + "/rain_f.cg").c_str());

  const struct {
    uint32_t *name;
    const char *what;
  } buffers[] = {
      {&vertexBuffer_, "vertex"}, {&texcoordBuffer_, "texcoord"}, {&indexBuffer_, "index"}};
  for (const auto &b : buffers) {
    if (*b.name) continue;
    // The entry point is null where buffer objects are not supported. The name then stays 0,
    // HasBuffers reports false and PaintParticles draws nothing.
    if (glGenBuffersARB) glGenBuffersARB(1, b.name);
    if (!*b.name) {
      qwarn("WorldRainNode::CreateParticles(); can't generate VBO %s buffer", b.what);
      return;
    }
  }

  size_t n = size_t(particlesPerBox_);
  // Bytes per particle: 48 for four vertices of three floats, 32 for four pairs of texture
  // coordinates, 12 for six 16-bit indices.
  auto *positions = static_cast<float *>(qmalloc(n * 48 + 1));
  auto *corners = static_cast<float *>(qmalloc(n * 32 + 1));
  auto *indices = static_cast<uint16_t *>(qmalloc(n * 12 + 1));
  if (!positions || !corners || !indices) {
    qwarn("WorldRainNode::CreateParticles(); out of memory");
    qfree(positions), qfree(corners), qfree(indices);
    return;
  }
  const float corner[8] = {0, 1, 0, 0, 1, 0, 1, 1};
  for (size_t i = 0; i < n; i++) {
    // All four vertices of a particle get the same position, between 20 and 40 on each axis. Only
    // the texture corners tell them apart, so the quad has no area until the vertex program
    // spreads it.
    float x = RandomCoordinate() + 20, y = RandomCoordinate() + 20, z = RandomCoordinate() + 20;
    for (int v = 0; v < 4; v++) {
      float *p = positions + i * 12 + size_t(v) * 3;
      p[0] = x, p[1] = y, p[2] = z;
    }
    std::copy(corner, corner + 8, corners + i * 8);
    // Two triangles share the quad's diagonal: particle 1 has base 4 and the indices 4, 5, 6 and
    // 6, 7, 4.
    const uint16_t base = uint16_t(4 * i);
    const uint16_t quad[6] = {
        base, uint16_t(base + 1), uint16_t(base + 2), uint16_t(base + 2), uint16_t(base + 3), base};
    std::copy(quad, quad + 6, indices + i * 6);
  }
  glBindBufferARB(GL_ARRAY_BUFFER, vertexBuffer_);
  // glBufferDataARB copies the data, which is why the arrays can be freed below. Called again on
  // an existing name, it replaces the old contents, so a changed particle count takes effect.
  glBufferDataARB(GL_ARRAY_BUFFER, GLsizeiptr(n * 48), positions, GL_STATIC_DRAW);
  glBindBufferARB(GL_ARRAY_BUFFER, texcoordBuffer_);
  glBufferDataARB(GL_ARRAY_BUFFER, GLsizeiptr(n * 32), corners, GL_STATIC_DRAW);
  glBindBufferARB(GL_ELEMENT_ARRAY_BUFFER, indexBuffer_);
  glBufferDataARB(GL_ELEMENT_ARRAY_BUFFER, GLsizeiptr(n * 12), indices, GL_STATIC_DRAW);
  glBindBufferARB(GL_ARRAY_BUFFER, 0);
  glBindBufferARB(GL_ELEMENT_ARRAY_BUFFER, 0);
  qfree(positions), qfree(corners), qfree(indices);
}

int WorldRainNode::Enter(WorldTraversal *t) {
  (void)t;
  // Without precipitation no block is reserved for the node.
  if (!shader_ || amount_ == 0) return 0;
  WorldReserveEffectBlock(this, shader_, &geometry_, GL_TRIANGLES);
  return 0;
}

int WorldRainNode::Paint(WorldRenderer *r) {
  if (method_ == PARTICLES)
    PaintParticles(r);
  else if (method_ == STREAKS)
    PaintStreaks(r);
  return 0;
}

void WorldRainNode::PaintParticles(WorldRenderer *r) {
  if (r->GetPassMode() != WorldRenderer::PASS_COLOUR || !HasBuffers()) return;
  DGlobal *g = kzmGetDGlobal();
  DTexture *flake = snowflakeTexture_ && g->textureManager
                        ? g->textureManager->GetTexture(snowflakeTexture_)
                        : nullptr;
  DGPUShaderManager *m = kzmGetGPUShaderManager();
  DGPUShader *vp = vertexProgram_ ? m->GetGPUShader(vertexProgram_) : nullptr;
  // The particles are placed by the program alone: without it or the image
  // there is nothing sensible to draw.
  if (!flake || !vp) return;

  r->PrepareNodePaint(shader_);
  DPipe *pipe = r->GetPipe();
  pipe->SetTexUnit(0);
  glBindBufferARB(GL_ARRAY_BUFFER, vertexBuffer_);
  glVertexPointer(3, GL_FLOAT, 0, nullptr);
  pipe->EnableClientState(DPipe::VERTEX_ARRAY);
  glBindBufferARB(GL_ARRAY_BUFFER, texcoordBuffer_);
  glTexCoordPointer(2, GL_FLOAT, 0, nullptr);
  pipe->CurrentUnit().EnableTexCoordArray();
  glBindBufferARB(GL_ELEMENT_ARRAY_BUFFER, indexBuffer_);

  pipe->Enable(DPipe::BLEND);
  // Additive blending gives the same sum in any order, so the particles need no sorting.
  glBlendFunc(GL_ONE, GL_ONE);
  pipe->Disable(DPipe::CULL_FACE);
  pipe->Enable(DPipe::DEPTH_TEST);
  pipe->SetDepthFunc(GL_LEQUAL);
  pipe->Disable(DPipe::DEPTH_WRITE);
  pipe->Disable(DPipe::ALPHA_TEST);
  flake->Select();
  pipe->CurrentUnit().EnableTexture2D();

  DCamera *camera = scene_->GetCamera();
  DVector3 eye;
  camera->GetFrom(eye);
  camera->InstallState();
  // Transposing the rotation puts the camera's axes, in world terms, into the columns. The z axis
  // points backwards, so a length of -10 turns it into a point ten units ahead, which is half a
  // box.
  DMatrix4 view = camera->view;
  view.Transpose3x3();
  DVector3 forward(view.m[8], view.m[9], view.m[10]);
  forward.SetLength(-10);

  DVector3 moved(eye.x - previousEye.x, eye.y - previousEye.y, eye.z - previousEye.z);
  // The distance is taken before previousEye is overwritten; the other way round it would always
  // be 0 and nothing would fade.
  float k = SpeedFade(std::sqrt(moved.x * moved.x + moved.y * moved.y + moved.z * moved.z));
  previousEye = eye;
  // Half the time a drop takes to fall its own length: for rain 0.25 / 6.5 * 0.5, about 0.019
  // seconds.
  float a = sizeY_ / velocity_.y * 0.5f;
  // The width follows the projection's vertical scale, and equals sizeX_ when m[5] is 1.778341.
  float b = camera->projection.m[5] / 1.778341f * sizeX_;

  using U = DGPUShader;
  const DMatrix4 &vpm = scene_->GetViewProjection();
  if (DGPUUniform *u = vp->GetUniform(U::MODEL_VIEW_PROJ)) u->SetMatrix(vpm.m);
  if (DGPUUniform *u = vp->GetUniform(U::PREV_MODEL_VIEW_PROJ))
    u->SetMatrix(previousViewProjection_.m);
  // Replaced only after the old matrix has gone to the program, which thus gets the views of this
  // paint and the one before.
  previousViewProjection_ = vpm;
  if (DGPUUniform *u = vp->GetUniform(U::EYE_POS_W)) u->Set3f(eye.x, eye.y, eye.z);
  if (DGPUUniform *u = vp->GetUniform(U::SIZE)) u->Set2f(b, a);
  DGPUShader *fp = fragmentProgram_ ? m->GetGPUShader(fragmentProgram_) : nullptr;
  // The alpha may be a parameter of either program; the vertex program's is preferred.
  DGPUUniform *alpha = vp->GetUniform(U::ALPHA);
  if (!alpha && fp) alpha = fp->GetUniform(U::ALPHA);
  float alphaValue = alphaBase_ * (1 - k);
  if (alpha) alpha->Set1f(alphaValue);
  if (DGPUUniform *u = vp->GetUniform(U::VELOCITY)) u->Set3f(velocity_.x, velocity_.y, velocity_.z);
  if (DGPUUniform *u = vp->GetUniform(U::FORWARD)) u->Set3f(forward.x, forward.y, forward.z);
  const WorldSun *sun = scene_->GetSun();
  float light = type_ == RAIN ? 0.4f : 1.0f;
  if (DGPUUniform *u = vp->GetUniform(U::LIGHT_COLOR))
    u->Set3f(sun->color[0] * light, sun->color[1] * light, sun->color[2] * light);
  if (DGPUUniform *u = vp->GetUniform(U::LIGHT_AMBIENT))
    u->Set3f(sun->ambient[0] * light, sun->ambient[1] * light, sun->ambient[2] * light);
  m->Bind(vertexProgram_);
  if (fragmentProgram_) m->Bind(fragmentProgram_);
  pipe->SetMatrixMode(GL_MODELVIEW);

  ActiveBoxes active = GetActiveBoxes(amount_);
  DGPUUniform *offset = vp->GetUniform(U::OFFSET);
  for (int j = 0; j < active.count; j++) {
    // Moves the box with the eye and centres it ahead, then reduces the sum to one 20-unit period.
    // The particles therefore seem fixed in the world while the viewer moves through them.
    DVector3 o(eye.x + forward.x + boxes_[j].x, eye.y + forward.y + boxes_[j].y,
               eye.z + forward.z + boxes_[j].z);
    o.Wrap(20);
    if (offset) offset->Set3f(o.x, o.y, o.z);
    // Only the last box is dimmed, just before its draw. The next paint sets the full alpha again
    // before its loop.
    if (j == active.count - 1 && alpha) alpha->Set1f(alphaValue * active.lastAlpha);
    glDrawElements(GL_TRIANGLES, particlesPerBox_ * 6, GL_UNSIGNED_SHORT, nullptr);
  }

  // While a buffer stays bound, GL reads array pointers as offsets into it, so later draws from
  // client memory would go wrong.
  glBindBufferARB(GL_ARRAY_BUFFER, 0);
  glBindBufferARB(GL_ELEMENT_ARRAY_BUFFER, 0);
  m->Unbind();
  pipe->DisableClientState(DPipe::VERTEX_ARRAY);
  pipe->CurrentUnit().DisableTexCoordArray();
}

void WorldRainNode::PaintStreaks(WorldRenderer *r) {
  if (!textures_[0] || r->GetPassMode() != WorldRenderer::PASS_COLOUR) return;
  QGLContext *context = QGLContext::GetCurrent();
  if (!context) return;
  r->PrepareNodePaint(shader_);
  // Saves the GL state that the raw calls below change. The early returns stand before this line,
  // so each push meets its pop.
  glPushAttrib(0xfffff);
  DPipe *pipe = r->GetPipe();
  pipe->Enable(DPipe::CULL_FACE);
  pipe->Disable(DPipe::LIGHTING);
  pipe->CurrentUnit().EnableTexture2D();
  pipe->Enable(DPipe::BLEND);
  textures_[0]->Select();
  pipe->Enable(DPipe::DEPTH_TEST);
  pipe->SetDepthFunc(GL_LEQUAL);
  pipe->Disable(DPipe::DEPTH_WRITE);
  glPushMatrix();

  // Started by the first paint, so the slide begins at 0.
  if (!timer_->IsRunning()) timer_->Start();
  float t = float(timer_->GetMilliSeconds()) * 0.001f;
  glEnable(GL_TEXTURE_2D);
  QGLDepthMask(false);
  glDisable(GL_LIGHTING);
  glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
  glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_MODULATE);

  // The output's size stands for the main window's.
  WorldSceneHost *host = scene_->GetHost();
  float w = host ? float(host->GetOutputWidth()) : 640,
        h = host ? float(host->GetOutputHeight()) : 480;
  DVector3 corners[4];
  const DVector3 window[4] = {{w, h, 0.1f}, {0, h, 0.1f}, {0, 0, 0.1f}, {w, 0, 0.1f}};
  // Finds the world points behind the window's four corners at a depth of 0.1, so the quad covers
  // the view however the camera is turned.
  for (int i = 0; i < 4; i++) context->UnProject(&window[i], &corners[i]);
  bool reversed = options_ & REVERSED;
  // The streaks run: each layer's image slides along t with the time.
  GLint mode = GL_MODELVIEW;
  // Each layer switches to the texture matrix and back to this mode; the final glPopMatrix must
  // act on the stack that was pushed above.
  glGetIntegerv(GL_MATRIX_MODE, &mode);
  for (int i = 0; i < 3; i++) {
    // Later layers repeat the image more across and stretch it more along the fall: the scales are
    // 1 and 1/4, then 1.3 and 1/4.8, then 1.6 and 1/5.6.
    float sScale = 1 + 0.3f * float(i), tScale = 1 / (4 + 0.8f * float(i));
    pipe->SetMatrixMode(GL_TEXTURE);
    glLoadIdentity();
    glTranslatef(0, reversed ? t : -t, 0);
    pipe->SetMatrixMode(mode);
    glColor4f(1, 1, 1, amount_);
    // The fourth value is the divisor q. Unequal values for the two edges make the image converge
    // towards one of them, while equal ones leave it even.
    const float coords[4][4] = {{sScale, 0, 0, streakQ0_},
                                {0, 0, 0, streakQ0_},
                                {0, tScale, 0, streakQ1_},
                                {sScale, tScale, 0, streakQ1_}};
    glBegin(GL_QUADS);
    for (int k = 0; k < 4; k++) {
      glTexCoord4fv(coords[k]);
      // Reversed gives each texture corner the opposite window corner, a half turn of the image,
      // to go with the opposite slide.
      const DVector3 &p = corners[reversed ? (k + 2) % 4 : k];
      glVertex3f(p.x, p.y, p.z);
    }
    glEnd();
  }
  // glPopAttrib does not bring matrices back, so the slide has to be cleared by hand or later
  // textures would be shifted.
  pipe->SetMatrixMode(GL_TEXTURE);
  glLoadIdentity();
  pipe->SetMatrixMode(mode);

  glPopMatrix();
  WorldRestoreEffectState(pipe);
  glPopAttrib();
  QGLDepthMask(true);
}
