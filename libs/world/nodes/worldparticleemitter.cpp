/*
 * Simulates and draws a fixed pool of camera-facing or velocity-aware sprites whose look is left
 * to a vertex program. LoadSettings reads one settings section, attaches the image and programs,
 * and sizes the pool and vertex arrays to suit. Spawn fills slots obtained from Take, PostUpdate
 * moves the particles and gives dead ones back through Remove, and Paint copies the live ones into
 * the arrays and draws them as quads. freeList_ and liveList_ hold slot numbers into particles_
 * and together account for each slot once. Settings, spawning and simulation share the scene's
 * physics lock.
 */
#include "world/nodes/worldparticleemitter.h"

#include "kzm/camera/dcamera.h"
#include "kzm/gl/dglobal.h"
#include "kzm/gl/dpipe.h"
#include "kzm/gl/drawhelpers.h"
#include "kzm/gl/dtexture.h"
#include "kzm/gl/dtexturemanager.h"
#include "kzm/shader/dgpushader.h"
#include "kzm/shader/dgpushadermanager.h"
#include "kzm/shader/dgpuuniform.h"
#include "kzm/shader/dshader.h"
#include "platform/gl/pgl.h"
#include "vendax/core/log.h"
#include "vendax/core/qinfo.h"
#include "vendax/core/qrandom.h"
#include "world/nodes/worldeffectshader.h"
#include "world/nodes/worldparticleinfluence.h"
#include "world/renderer/worldrenderer.h"
#include "world/scene/worldscene.h"

#include <algorithm>
#include <cstring>
#include <mutex>
#include <string>

namespace {

// r in [-1, 1] from the C library's generator, over its portable 0..32767.
float SymmetricRandom() { return float(QRandom() & 0x7fff) / 32767.0f * 2 - 1; }

// Even around v: Spread(5, 2) lies between 3 and 7. With s at 0 the result is v, though a random
// number is still drawn.
float Spread(float v, float s) { return v + SymmetricRandom() * s; }

} // namespace

WorldParticleEmitter::WorldParticleEmitter(WorldScene *s, QInfo *settings, const char *section,
                                           const char *shaderFolder)
    : WorldGraphicsNode(s, section, "particleSystem") {
  // The section doubles as the node's name, which Reload later uses to find the same settings
  // again.
  shader_ = WorldMakeEffectShader(section, 900);
  LoadSettings(settings, section, shaderFolder);
  flags_ |= PAINTS_ITSELF | WANTS_UPDATE;
}

WorldParticleEmitter::~WorldParticleEmitter() {
  DeleteInfluences();
  delete shader_;
  ReleasePrograms();
  ReleaseTexture();
}

void WorldParticleEmitter::DeleteInfluences() {
  for (int i = 0; i < influenceCount_; i++) {
    delete influences_[i];
    influences_[i] = nullptr;
  }
  // Back to zero so that AddInfluence fills the array from its start when settings are reloaded.
  influenceCount_ = 0;
}

void WorldParticleEmitter::ReleaseTexture() {
  DGlobal *g = kzmGetDGlobal();
  // The manager may already be gone at shutdown; the reference is then simply forgotten.
  if (textureRef_ && g->textureManager) g->textureManager->Release(&textureRef_);
  textureRef_ = 0;
  texture_ = nullptr;
}

void WorldParticleEmitter::ReleasePrograms() {
  if ((!vertexProgram_ && !fragmentProgram_) || !kzmGetDGlobal()->gpuShaderManager) return;
  DGPUShaderManager *m = kzmGetGPUShaderManager();
  if (vertexProgram_) m->Release(&vertexProgram_);
  if (fragmentProgram_) m->Release(&fragmentProgram_);
  vertexProgram_ = fragmentProgram_ = 0;
}

void WorldParticleEmitter::LoadSettings(QInfo *settings, const char *section,
                                        const char *shaderFolder) {
  // The mutex has to be recursive: Reload already holds it when it calls here, and AddInfluence
  // takes it again further down.
  std::lock_guard<std::recursive_mutex> lock(scene_->GetPhysicsLock());
  const std::string p(section ? section : "");
  auto key = [&p](const char *suffix) { return p + suffix; };

  max_ = settings->GetInt(key(".max").c_str(), 10);
  if (max_ > MAX_PARTICLES) {
    qerr("No particle system should have over 64k particles.It is good advice to reduce the "
         "particle count. "
         "(within WorldParticleEmitter).\n");
    max_ = MAX_PARTICLES;
  }
  // Keeps the pool at one slot or more, which Take relies on: with none it would find no particle
  // to hand out.
  if (max_ < 1) max_ = 1;
  spawnRateLimit_ = settings->GetInt(key(".max_spawns_per_second").c_str(), -1);
  particlesPerSpawn_ = settings->GetInt(key(".particles_per_spawn").c_str(), 1);
  // The velocity and its variance use their present values as defaults, so on a reload a missing
  // key keeps the last setting. The other values fall back to fixed defaults.
  float v[3], defs[3] = {startVelocity_.x, startVelocity_.y, startVelocity_.z};
  settings->GetFloats(key(".startvelocity").c_str(), 3, v, defs);
  startVelocity_.Set(v[0], v[1], v[2]);
  const float varDefs[3] = {startVelocityVariance_.x, startVelocityVariance_.y,
                            startVelocityVariance_.z};
  settings->GetFloats(key(".startvelocity_var").c_str(), 3, v, varDefs);
  startVelocityVariance_.Set(v[0], v[1], v[2]);
  life_ = settings->GetFloat(key(".life").c_str(), 5);
  lifeVariance_ = settings->GetFloat(key(".life_var").c_str(), 0);
  size_ = settings->GetFloat(key(".size").c_str(), 1);
  sizeVariance_ = settings->GetFloat(key(".size_var").c_str(), 0);
  growth_ = settings->GetFloat(key(".growth").c_str(), 0);
  growthVariance_ = settings->GetFloat(key(".growth_var").c_str(), 0);
  maxAlpha_ = settings->GetFloat(key(".max_alpha").c_str(), 1);
  qstring fade;
  settings->GetString(key(".alphafade").c_str(), fade, "linear");
  // Any word other than "linear" turns fading off, and particles then stay at maxAlpha_ until they
  // die.
  fadeMode_ = std::strcmp(fade.GetCString(), "linear") == 0 ? FADE_LINEAR : FADE_NONE;

  qstring textureName;
  const std::string textureKey = key(".texture");
  settings->GetString(textureKey.c_str(), textureName, "");
  if (textureName.GetCString()[0] == 0) {
    qwarn("WorldParticleEmitter:LoadSettings(); texture for '%s' is empty", textureKey.c_str());
    textureName = "data/images/stub.tga";
  }
  ReleaseTexture();
  textureRef_ = kzmAttachTexture(textureName.GetCString());
  texture_ = textureRef_ ? kzmGetTexture(textureRef_) : nullptr;

  ReleasePrograms();
  DGPUShaderManager *m = kzmGetGPUShaderManager();
  const std::string folder(shaderFolder ? shaderFolder : "");
  qstring vertexName, fragmentName;
  settings->GetString(key(".vertex_shader").c_str(), vertexName, "particles_v.cg");
  settings->GetString(key(".fragment_shader").c_str(), fragmentName, "particles_f.cg");
  vertexProgram_ = m->AttachVertexShader((folder + "/" + vertexName.GetCString()).c_str());
  fragmentProgram_ = m->AttachFragmentShader((folder + "/" + fragmentName.GetCString()).c_str());
  DGPUShader *vp = vertexProgram_ ? m->GetGPUShader(vertexProgram_) : nullptr;
  // Which inputs the vertex program reads decides whether the colour and velocity arrays exist at
  // all, so this must be known before AllocatePool runs.
  takesColor_ = vp && vp->TakesInput("IN.color");
  takesVelocity_ = vp && vp->TakesInput("IN.velocity");

  DeleteInfluences();
  // This is also the order in which PostUpdate applies them.
  for (const char *name : {"airfriction", "wind", "gravity", "turbulence"})
    AddInfluence(settings, section, name);

  // Comes last, as it needs max_ and both input flags. It also drops every particle alive before a
  // reload.
  AllocatePool();
}

void WorldParticleEmitter::AllocatePool() {
  const size_t n = size_t(max_);
  liveCount_ = 0;
  particles_.assign(n, WorldParticle{});
  freeList_.resize(n);
  // At first every slot is free. The free numbers always fill the first max_ - liveCount_ entries
  // of freeList_ and the live ones the first liveCount_ entries of liveList_; the rest hold -1.
  for (size_t i = 0; i < n; i++) freeList_[i] = int(i);
  liveList_.assign(n, -1);
  // Each particle is four vertices: 4 * 3 floats of position or velocity, 4 * 4 of colour, 4 * 2
  // of size or corner.
  positions_.assign(n * 12, 0);
  colors_.assign(takesColor_ ? n * 16 : 0, 0);
  sizes_.assign(n * 8, 0);
  velocities_.assign(takesVelocity_ ? n * 12 : 0, 0);
  corners_.resize(n * 8);
  static const float corner[8] = {0, 0, 0, 1, 1, 1, 1, 0};
  // The corners are the same for each quad, so they are written once here and Paint only points GL
  // at them.
  for (size_t i = 0; i < n; i++) std::copy(corner, corner + 8, corners_.begin() + long(i * 8));
}

void WorldParticleEmitter::Reload(QInfo *settings, const char *shaderFolder) {
  // Held across both steps, so no update or spawn sees the timer reset with the old settings still
  // in place.
  std::lock_guard<std::recursive_mutex> lock(scene_->GetPhysicsLock());
  spawnTimer_ = 0;
  LoadSettings(settings, GetName(), shaderFolder);
}

void WorldParticleEmitter::AddInfluence(QInfo *settings, const char *section, const char *name) {
  const std::string key = std::string(section ? section : "") + ".influences." + name;
  // An influence missing from the settings is simply not created.
  if (!settings->PathExists(key.c_str())) return;
  WorldParticleInfluence *influence = nullptr;
  try {
    if (std::strcmp(name, "airfriction") == 0)
      influence = new AirFrictionInfluence(settings->GetFloat(key.c_str(), 1));
    else if (std::strcmp(name, "wind") == 0)
      influence = new WindInfluence(settings->GetFloat(key.c_str(), 1));
    else if (std::strcmp(name, "gravity") == 0)
      influence = new GravityInfluence(settings->GetFloat(key.c_str(), 1));
    else if (std::strcmp(name, "turbulence") == 0)
      return;
    else {
      qwarn("WorldParticleEmitter:AddInfluence(%s) is unknown type of influence", name);
      return;
    }
  } catch (const ZeroInfluenceException &e) {
    // new frees the half-made object itself when its constructor throws.
    qdbg("Particles.ini: [%s] ->%s<-\"%s\"", section, name, e.text);
    return;
  }
  std::lock_guard<std::recursive_mutex> lock(scene_->GetPhysicsLock());
  // The array does not own this one yet, so it has to be deleted here when there is no room.
  if (influenceCount_ >= MAX_INFLUENCES) {
    delete influence;
    return;
  }
  influences_[influenceCount_++] = influence;
}

WorldParticle *WorldParticleEmitter::Take() {
  if (liveCount_ < max_) {
    // Takes the first free slot and moves the last free one into its place, without shifting the
    // list. With max_ 4 and none live, [0,1,2,3] gives out 0 and becomes [3,1,2,-1]; the next call
    // gives out 3.
    const int index = freeList_[0];
    freeList_[0] = freeList_[size_t(max_ - liveCount_ - 1)];
    freeList_[size_t(max_ - liveCount_ - 1)] = -1;
    liveList_[size_t(liveCount_++)] = index;
    return &particles_[size_t(index)];
  }
  // Full: the particle nearest its end makes room.
  WorldParticle *shortest = nullptr;
  // The chosen particle stays in liveList_ and is overwritten by Spawn, so neither list nor the
  // count changes. This scan costs one pass over the whole pool for each particle spawned while
  // full.
  for (int i = 0; i < liveCount_; i++) {
    WorldParticle &q = particles_[size_t(liveList_[size_t(i)])];
    if (!shortest || q.life < shortest->life) shortest = &q;
  }
  return shortest;
}

void WorldParticleEmitter::Remove(int i) {
  if (i >= liveCount_) {
    qwarn("Particle warning: tried removing dead particle with an index that was too big.");
    return;
  }
  // The reverse of Take: the slot goes just behind the free ones and the last live entry fills the
  // gap. With max_ 4, two live and liveList_ [0,3], Remove(0) writes slot 0 to freeList_[2] and
  // leaves [3,-1]. The order of live particles is not kept, and i must not be negative.
  freeList_[size_t(max_ - liveCount_)] = liveList_[size_t(i)];
  liveList_[size_t(i)] = liveList_[size_t(liveCount_ - 1)];
  liveList_[size_t(liveCount_ - 1)] = -1;
  liveCount_--;
}

void WorldParticleEmitter::Spawn(const DVector3 &p, const DVector3 *c, const DVector3 *w,
                                 int count) {
  // Runs before the lock and the rate test, so the hook hears of requests that are then turned
  // down as well.
  if (spawnHook) spawnHook(this, p, c, w, count);
  std::lock_guard<std::recursive_mutex> lock(scene_->GetPhysicsLock());
  // An empty pool skips the limit because PostUpdate does not advance the timer while nothing is
  // alive; waiting on it then would block spawning for good. A limit of 20 means 0.05 seconds
  // between spawns, and -1 means no limit.
  if (spawnRateLimit_ != -1 && liveCount_ > 0) {
    if (spawnTimer_ < 1.0f / float(spawnRateLimit_)) return;
  }
  spawnTimer_ = 0;
  // Drawn once per call, so particles spawned together share one lifetime, while velocity, size
  // and growth vary for each.
  const float l = Spread(life_, lifeVariance_) * lifeScale;
  // Widened to long long before the multiplication, so a large count times a large setting does
  // not overflow an int. A negative count is taken as 1.
  const long long n = (count < 0 ? 1LL : count) * particlesPerSpawn_;
  if (n < 0) return;
  // Beyond a full pool each further particle only overwrites one just made:
  // a huge count from the settings must not spin here.
  const long long passes = std::min(n + 1, (long long)max_);

  const float textureW = texture_ ? float(texture_->GetWidth()) : 0;
  const float textureH = texture_ ? float(texture_->GetHeight()) : 0;
  const bool spread = startVelocityVariance_.x != 0 || startVelocityVariance_.y != 0 ||
                      startVelocityVariance_.z != 0;
  for (long long k = 0; k < passes; k++) {
    WorldParticle *q = Take();
    if (!q) {
      qerr("WorldParticleEmitter::Spawn: A spawned particle can never be null.");
      return;
    }
    q->position = p;
    DVector3 v = startVelocity_;
    if (spread)
      v.Set(Spread(startVelocity_.x, startVelocityVariance_.x),
            Spread(startVelocity_.y, startVelocityVariance_.y),
            Spread(startVelocity_.z, startVelocityVariance_.z));
    // The matrix is stored by columns, so x, y and z of the start velocity weight elements 0-2,
    // 4-6 and 8-10.
    const float *o = orientation.m;
    q->velocity.Set(o[0] * v.x + o[4] * v.y + o[8] * v.z + o[12],
                    o[1] * v.x + o[5] * v.y + o[9] * v.z + o[13],
                    o[2] * v.x + o[6] * v.y + o[10] * v.z + o[14]);
    if (w) q->velocity += *w;
    const float s = Spread(size_, sizeVariance_);
    // An image with no size (none loaded) gives square quads.
    if (textureW > textureH)
      q->size.Set(s, s * textureH / textureW, s);
    else if (textureH > 0)
      q->size.Set(s * textureW / textureH, s, s);
    else
      q->size.Set(s, s, s);
    q->growth = Spread(growth_, growthVariance_);
    if (c) {
      q->color[0] = c->x, q->color[1] = c->y, q->color[2] = c->z;
    } else {
      q->color[0] = q->color[1] = q->color[2] = 1;
    }
    q->color[3] = 1;
    q->life = l;
    // Never less than the life itself, so the linear fade in Paint does not exceed full strength
    // and PostUpdate does not drop the particle at once. A life of 4 against a setting of 5 starts
    // at 4 / 5 of maxAlpha_.
    q->lifeSpan = std::max(l, life_);
    q->floor = floor;
  }
}

int WorldParticleEmitter::PostUpdate(float dt) {
  std::lock_guard<std::recursive_mutex> lock(scene_->GetPhysicsLock());
  // While hidden or empty the emitter stands still: particles do not age and the spawn timer does
  // not run.
  if (dt == 0 || liveCount_ == 0 || !shader_ || !IsVisible()) return 0;
  spawnTimer_ += dt;
  // Influences act before the particles move, so their effect counts in this same step.
  for (int i = 0; i < influenceCount_; i++) influences_[i]->Apply(this, dt);
  for (int i = 0; i < liveCount_;) {
    WorldParticle &q = particles_[size_t(liveList_[size_t(i)])];
    // Velocity is advanced first and the position then uses the new value, not the one from before
    // the step.
    q.velocity.x += q.acceleration.x * dt;
    q.velocity.y += q.acceleration.y * dt;
    q.velocity.z += q.acceleration.z * dt;
    q.position.x += q.velocity.x * dt;
    q.position.y += q.velocity.y * dt;
    q.position.z += q.velocity.z * dt;
    const float g = q.growth * dt;
    q.size.x += g;
    q.size.y += g;
    q.size.z += g;
    q.life -= dt;
    // Removal moves the last live particle here: look at this place again.
    if (q.floor > q.position.y + q.size.y / 2 || q.life <= 0 || q.lifeSpan < q.life)
      Remove(i);
    else
      i++;
  }
  return 0;
}

int WorldParticleEmitter::Enter(WorldTraversal *t) {
  (void)t;
  // Only books a place in the render list; the vertex data is built in Paint.
  if (liveCount_ > 0 && shader_ && IsVisible())
    WorldReserveEffectBlock(this, shader_, &geometry_, GL_TRIANGLES);
  return 0;
}

int WorldParticleEmitter::Paint(WorldRenderer *r) {
  // The other passes skip the particles, which write no depth either.
  if (r->GetPassMode() != WorldRenderer::PASS_COLOUR || liveCount_ == 0 || !vertexProgram_)
    return 0;
  DGPUShaderManager *m = kzmGetGPUShaderManager();
  DGPUShader *vp = m->GetGPUShader(vertexProgram_);
  if (!vp) return 0;
  r->PrepareNodePaint(shader_);
  DPipe *pipe = r->GetPipe();
  pipe->Disable(DPipe::CULL_FACE);
  pipe->Disable(DPipe::LIGHTING);
  pipe->Enable(DPipe::DEPTH_TEST);
  pipe->SetDepthFunc(GL_LEQUAL);
  pipe->Disable(DPipe::DEPTH_WRITE);
  pipe->Enable(DPipe::BLEND);
  glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
  pipe->SetAlphaFunc(GL_ALWAYS, 0);
  pipe->Disable(DPipe::ALPHA_TEST);
  pipe->SetTexUnit(0);
  if (!texture_) {
    // Nothing sensible to draw without the image.
    pipe->CurrentUnit().DisableTexture2D();
    WorldRestoreEffectState(pipe);
    return 0;
  }
  texture_->Select();
  pipe->CurrentUnit().EnableTexture2D();
  pipe->SetTexEnvMode(GL_MODULATE);

  int q = 0;
  const WorldParticle *last = nullptr;
  for (int i = 0; i < liveCount_; i++) {
    const WorldParticle &p = particles_[size_t(liveList_[size_t(i)])];
    const float alpha = fadeMode_ == FADE_LINEAR ? p.life / p.lifeSpan * maxAlpha_ : maxAlpha_;
    // Written as a negation so that a NaN alpha is skipped too. Skipped particles leave no gap,
    // because q counts only those copied.
    if (!(alpha > 0)) continue;
    float *pos = &positions_[size_t(q) * 12];
    float *sz = &sizes_[size_t(q) * 8];
    for (int v = 0; v < 4; v++) {
      // All four vertices get the same position; only the corner array tells them apart, so the
      // vertex program has to spread them into a quad.
      pos[v * 3] = p.position.x, pos[v * 3 + 1] = p.position.y, pos[v * 3 + 2] = p.position.z;
      sz[v * 2] = p.size.x, sz[v * 2 + 1] = p.size.y;
    }
    if (takesColor_) {
      float *col = &colors_[size_t(q) * 16];
      for (int v = 0; v < 4; v++)
        col[v * 4] = p.color[0], col[v * 4 + 1] = p.color[1], col[v * 4 + 2] = p.color[2],
                col[v * 4 + 3] = alpha;
    }
    if (takesVelocity_) {
      float *vel = &velocities_[size_t(q) * 12];
      for (int v = 0; v < 4; v++)
        vel[v * 3] = p.velocity.x, vel[v * 3 + 1] = p.velocity.y, vel[v * 3 + 2] = p.velocity.z;
    }
    last = &p;
    q++;
  }
  paintedCount_ = q;

  if (q > 0) {
    // The renderer's parameters go first, so that the uniforms set after it replace its values.
    r->SetShaderParameters(shader_, vp, nullptr);
    // The renderer sent the sun's colour; these particles bring their own.
    if (DGPUUniform *u = vp->GetUniform(DGPUShader::LIGHT_COLOR); u && !takesColor_)
      u->Set3f(last->color[0], last->color[1], last->color[2]);
    if (DGPUUniform *u = vp->GetUniform(DGPUShader::PREV_MODEL_VIEW_PROJ))
      u->SetMatrix(scene_->GetCamera()->prevViewProjection.m);
    DGPUShader *fp = fragmentProgram_ ? m->GetGPUShader(fragmentProgram_) : nullptr;
    if (fp) r->SetShaderParameters(shader_, fp, nullptr);
    m->Bind(vertexProgram_);
    if (fp) m->Bind(fragmentProgram_);

    pipe->EnableClientState(DPipe::VERTEX_ARRAY);
    if (takesColor_) pipe->EnableClientState(DPipe::COLOR_ARRAY);
    // Unit 1 carries the sizes, unit 0 the corners and unit 2 the velocities. Array state belongs
    // to a unit, so each must be selected before its array is switched on.
    const int units[3] = {1, 0, 2};
    for (int u : units) {
      if (u == 2 && !takesVelocity_) continue;
      pipe->SetTexUnit(u);
      pipe->CurrentUnit().EnableTexCoordArray();
    }
    // first counts vertices, and each array is offset by its floats per vertex: vertex 400 starts
    // at float 1200 of the positions, which is particle 100. BATCH_VERTICES must be a multiple of
    // 4, or a quad would be split between two draws.
    for (int first = 0; first < 4 * q; first += BATCH_VERTICES) {
      const size_t f = size_t(first);
      glVertexPointer(3, GL_FLOAT, 0, &positions_[f * 3]);
      if (takesColor_) glColorPointer(4, GL_FLOAT, 0, &colors_[f * 4]);
      pipe->SetTexUnit(1);
      glTexCoordPointer(2, GL_FLOAT, 0, &sizes_[f * 2]);
      pipe->SetTexUnit(0);
      glTexCoordPointer(2, GL_FLOAT, 0, &corners_[f * 2]);
      if (takesVelocity_) {
        pipe->SetTexUnit(2);
        glTexCoordPointer(3, GL_FLOAT, 0, &velocities_[f * 3]);
      }
      glDrawArrays(GL_QUADS, 0, std::min(int(BATCH_VERTICES), 4 * q - first));
    }
    // Ends on unit 0, so that unit is the selected one when the state is restored.
    for (int u : {2, 1, 0}) {
      if (u == 2 && !takesVelocity_) continue;
      pipe->SetTexUnit(u);
      pipe->CurrentUnit().DisableTexCoordArray();
    }
    if (takesColor_) pipe->DisableClientState(DPipe::COLOR_ARRAY);
    pipe->DisableClientState(DPipe::VERTEX_ARRAY);
    m->Unbind();
  }
  // Also reached when every particle was skipped, since the pipe state was changed before the
  // copying began.
  WorldRestoreEffectState(pipe);
  return 0;
}
