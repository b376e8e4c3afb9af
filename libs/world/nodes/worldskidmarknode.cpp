/*
 * Records marks as a fixed set of strips, each a run of left and right edge points, and paints
 * them as dark triangle strips. A caller takes a strip from GetFreeStrip, or passes a negative
 * number to AddMarkPoint, goes on with the number that comes back and closes it with EndMarkStrip.
 * Strips circulate in a ring queue, so an old one is wiped and reused when its turn comes. A count
 * of c means c - 1 drawn points, since edges need the direction from the point before.
 * LoadSettings must run first; it makes the arrays, queue and shader.
 */
#include "world/nodes/worldskidmarknode.h"

#include "kzm/gl/dbitmaptexture.h"
#include "kzm/gl/dglobal.h"
#include "kzm/gl/dpipe.h"
#include "kzm/shader/dgpushader.h"
#include "kzm/shader/dgpushadermanager.h"
#include "kzm/shader/dshader.h"
#include "platform/gl/pgl.h"
#include "vendax/core/log.h"
#include "vendax/core/memory.h"
#include "vendax/core/qinfo.h"
#include "vendax/image/qimage.h"
#include "world/nodes/worldeffectshader.h"
#include "world/renderer/worldrenderer.h"
#include "world/scene/worldenvironment.h"
#include "world/scene/worldscene.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <string>

namespace {

std::string SkidsPath(const char *folder) {
  char name[1024];
  snprintf(name, sizeof name, "%s/%s", folder ? folder : "", "skids.bin");
  return name;
}

} // namespace

WorldSkidmarkNode::WorldSkidmarkNode(WorldScene *s, const char *n)
    : WorldGraphicsNode(s, n, "skidmark") {
  flags_ |= PAINTS_ITSELF;
}

WorldSkidmarkNode::~WorldSkidmarkNode() {
  FreeArrays();
  ReleaseTexture();
  ReleasePrograms();
  delete shader_;
}

void WorldSkidmarkNode::FreeArrays() {
  for (MarkPoint *&a : points_) {
    qfree(a);
    a = nullptr;
  }
}

void WorldSkidmarkNode::ReleaseTexture() {
  // Detach reports when the last reference has gone. While the shader's layer still holds one, the
  // texture lives on.
  if (texture_ && texture_->Detach()) delete texture_;
  texture_ = nullptr;
}

void WorldSkidmarkNode::ReleasePrograms() {
  if ((!vertexProgram_ && !fragmentProgram_) || !kzmGetDGlobal()->gpuShaderManager) return;
  DGPUShaderManager *m = kzmGetGPUShaderManager();
  m->Release(&vertexProgram_);
  m->Release(&fragmentProgram_);
}

// Can be called again to reload: old arrays, texture and programs are let go and all strips start
// empty. The lock keeps other threads from adding points while the arrays are swapped.
void WorldSkidmarkNode::LoadSettings(QInfo *settings, const char *prefix,
                                     const char *shaderFolder) {
  std::lock_guard<std::recursive_mutex> lock(scene_->GetPhysicsLock());
  options_ = 0;
  FreeArrays();
  char key[256];
  snprintf(key, sizeof key, "%s.skid_mark_save", prefix);
  if (!settings->GetBool(key, true)) options_ |= NO_SAVE;
  snprintf(key, sizeof key, "%s.skid_mark_buffer", prefix);
  bufferSize_ = settings->GetInt(key, 0);
  snprintf(key, sizeof key, "%s.skid_mark_enable", prefix);
  // A size of 0 stands for switched off: no arrays are made, nothing is drawn and Save has nothing
  // to write.
  if (settings->GetInt(key, 0) == 0 || bufferSize_ < 0) bufferSize_ = 0;

  for (int i = 0; i < MAX_STRIPS && bufferSize_ > 0; i++) {
    points_[i] = static_cast<MarkPoint *>(qcalloc(size_t(bufferSize_) * sizeof(MarkPoint)));
    if (!points_[i]) {
      qwarn("RSkidMarkManager: out of memory");
      // Also ends the loop, as its condition needs a size above 0. Arrays made before the failure
      // stay until FreeArrays.
      bufferSize_ = 0;
    }
  }

  ReleaseTexture();
  std::memset(pointCounts_, 0, sizeof pointCounts_);
  std::memset(spareWords_, 0, sizeof spareWords_);
  std::memset(openFlags_, 0, sizeof openFlags_);

  QImage image("data/images/skidmark.tga");
  if (image.IsOK()) {
    texture_ = new DBitMapTexture(&image, false); // holds the node's reference
  }

  ReleasePrograms();
  DGPUShaderManager *m = kzmGetGPUShaderManager();
  std::string folder(shaderFolder ? shaderFolder : "");
  vertexProgram_ = m->AttachVertexShader((folder + "/skidmark_v.cg").c_str());
  fragmentProgram_ = m->AttachFragmentShader((folder + "/skidmark_f.cg").c_str());

  freeFront_ = freeCount_ = 0;
  // All strips enter the queue here and stay in it, because GetFreeStrip puts back what it takes.
  for (int i = 0; i < MAX_STRIPS; i++) Enqueue(i);
  // Comes last because the shader takes its own references to the texture and programs loaded
  // above.
  CreateShader();
}

void WorldSkidmarkNode::CreateShader() {
  delete shader_;
  shader_ = new DShader();
  shader_->name = "skidmark";
  shader_->shaderFlags = 0;
  DGPUShaderManager *m = kzmGetGPUShaderManager();
  if (vertexProgram_) shader_->vertexShader = m->Attach(vertexProgram_);
  if (fragmentProgram_) shader_->fragmentShader = m->Attach(fragmentProgram_);
  shader_->layerCount = 1;
  DShaderLayer &l = shader_->layers[0];
  l.texture = texture_;
  // The layer's own reference, apart from the node's, so that ReleaseTexture cannot pull the
  // texture from under the shader.
  if (texture_) texture_->Attach();
  for (int i = 0; i < 4; i++) {
    l.ambient[i] = l.diffuse[i] = 1;
    l.specular[i] = l.emission[i] = 0;
  }
  l.shininess = 0;
  l.layerFlags &= ~uint32_t(DShaderLayer::DEPTH_WRITE);
  l.layerFlags |= DShaderLayer::DEPTH_ALWAYS | DShaderLayer::ALPHA_TO_COVERAGE;
  l.texEnvMode = GL_MODULATE;
  shader_->SetSortKey(600);
}

// Writes behind the last entry of the ring. There is no check for a full queue: the callers add a
// strip only after a reset or a Dequeue.
void WorldSkidmarkNode::Enqueue(int n) {
  freeOrder_[(freeFront_ + freeCount_) % MAX_STRIPS] = n;
  freeCount_++;
}

// The queue must not be empty; the callers test freeCount_ first.
int WorldSkidmarkNode::Dequeue() {
  int n = freeOrder_[freeFront_];
  freeFront_ = (freeFront_ + 1) % MAX_STRIPS;
  freeCount_--;
  return n;
}

int WorldSkidmarkNode::GetFreeStrip() {
  std::lock_guard<std::recursive_mutex> lock(scene_->GetPhysicsLock());
  // Before the settings there are no strips to hand out.
  if (freeCount_ == 0) return -1;
  int n = Dequeue();
  // Back to the end at once, so the queue never runs dry. The strip comes up again after the
  // others, and its old marks vanish then, even if its user never ended it.
  Enqueue(n);
  pointCounts_[n] = 0;
  spareWords_[n] = 0;
  openFlags_[n] = 1;
  return n;
}

// Turns the queue until strip n is in front, then takes it the usual way. With 0, 1, 2, 3 queued
// and n = 2, strips 0 and 1 go to the back first. The loop is bounded by one full turn.
int WorldSkidmarkNode::TakeStrip(int n) {
  std::lock_guard<std::recursive_mutex> lock(scene_->GetPhysicsLock());
  int m = Clamp(n);
  for (int i = 0; i < MAX_STRIPS && freeCount_ > 0 && freeOrder_[freeFront_] != m; i++)
    Enqueue(Dequeue());
  return GetFreeStrip();
}

WorldSkidmarkNode::MarkPoint WorldSkidmarkNode::MakePoint(int n, const DVector3 &p, float intensity,
                                                          float width) const {
  const DVector3 &q = lastPositions_[n];
  // The step from the last position, turned by 90 degrees in the ground plane; height differences
  // are ignored. Going from (0,0,0) to (0,0,1) with a width of 0.2 gives a left edge at x = -0.1
  // and a right edge at x = 0.1.
  DVector3 side(-(p.z - q.z), 0, p.x - q.x);
  side.SetLength(width / 2);
  return MarkPoint{{p.x + side.x, p.y + side.y, p.z + side.z},
                   {p.x - side.x, p.y - side.y, p.z - side.z},
                   intensity};
}

int WorldSkidmarkNode::AddMarkPoint(int n, DVector3 p, float intensity, float width) {
  // The lock must be recursive, since GetFreeStrip takes it again.
  std::lock_guard<std::recursive_mutex> lock(scene_->GetPhysicsLock());
  // Replays feed any negative number: each asks for a new strip.
  if (n < 0) n = GetFreeStrip();
  if (n < 0) return n;
  n = Clamp(n);
  if (intensity <= 0) return n;
  int c = pointCounts_[n];
  // A full strip is closed and the point starts a new one, so the number returned differs from the
  // one passed in.
  if (c >= bufferSize_) {
    openFlags_[n] = 0;
    n = GetFreeStrip();
  } else if (c > 0) {
    DVector3 d(p.x - lastPositions_[n].x, p.y - lastPositions_[n].y, p.z - lastPositions_[n].z);
    // The limit is a squared distance: points less than about 0.22 units from the last are dropped
    // and the strip stays as it was.
    if (d.x * d.x + d.y * d.y + d.z * d.z < 0.05f) return n;
    points_[n][c - 1] = MakePoint(n, p, intensity, width);
  }
  // The first point of a strip only leaves its position here. The second writes record 0, and so
  // on, so a strip with count c has filled records 0 to c - 2.
  lastPositions_[n] = p;
  pointCounts_[n]++;
  return n;
}

// Shifts the newest drawn point without adding one. p is the caller's own vector and comes back
// 0.01 higher, even if the strip has no drawn point yet; lastPositions_ is left alone.
void WorldSkidmarkNode::MoveLastMarkPoint(int n, DVector3 &p, float intensity, float width) {
  std::lock_guard<std::recursive_mutex> lock(scene_->GetPhysicsLock());
  if (n < 0) return;
  n = Clamp(n);
  p.y += 0.01f;
  int c = pointCounts_[n];
  if (c >= 2) points_[n][c - 2] = MakePoint(n, p, intensity, width);
}

void WorldSkidmarkNode::EndMarkStrip(int n) {
  std::lock_guard<std::recursive_mutex> lock(scene_->GetPhysicsLock());
  if (n < 0) return;
  n = Clamp(n);
  // Zero intensity on the last drawn point lets the mark fade out along its final segment. With a
  // count of 2 there is only one drawn point and no segment to fade.
  if (pointCounts_[n] > 2) points_[n][pointCounts_[n] - 2].intensity = 0;
  openFlags_[n] = 0;
}

void WorldSkidmarkNode::EndAllStrips() {
  for (int i = 0; i < MAX_STRIPS; i++) EndMarkStrip(i);
}

void WorldSkidmarkNode::ClearAll() {
  std::lock_guard<std::recursive_mutex> lock(scene_->GetPhysicsLock());
  // Only the counts are reset; the arrays and the queue stay. A strip number still in use simply
  // starts again with its next point.
  std::memset(pointCounts_, 0, sizeof pointCounts_);
  ReleaseTexture();
}

bool WorldSkidmarkNode::Save(const char *folder) {
  std::lock_guard<std::recursive_mutex> lock(scene_->GetPhysicsLock());
  if (options_ & NO_SAVE) return false;
  if (bufferSize_ == 0) return true;
  WorldSkidsFile f;
  f.bufferSize = uint32_t(bufferSize_);
  for (int i = 0; i < MAX_STRIPS; i++) {
    f.lastPositions[i][0] = lastPositions_[i].x;
    f.lastPositions[i][1] = lastPositions_[i].y;
    f.lastPositions[i][2] = lastPositions_[i].z;
    f.spareWords[i] = spareWords_[i];
    f.pointCounts[i] = pointCounts_[i];
    f.openFlags[i] = openFlags_[i];
    int c = pointCounts_[i];
    if (c <= 0) continue;
    // Writes c records for a count of c, the drawn c - 1 and a filler, so that Load can step
    // through the file by the counts alone.
    f.records.insert(f.records.end(), points_[i], points_[i] + (c - 1));
    // The last record holds no drawn point: zeros, not whatever the array had.
    f.records.push_back(MarkPoint{});
  }
  return f.Write(SkidsPath(folder).c_str());
}

bool WorldSkidmarkNode::Load(const char *folder) {
  std::lock_guard<std::recursive_mutex> lock(scene_->GetPhysicsLock());
  // Read and checked whole before the node changes: a damaged file leaves
  // the marks as they were.
  WorldSkidsFile f;
  // The arrays hold bufferSize_ points each, so the copies below rely on no count being larger.
  if (!f.Read(SkidsPath(folder).c_str(), bufferSize_)) return false;
  size_t at = 0;
  for (int i = 0; i < MAX_STRIPS; i++) {
    lastPositions_[i].Set(f.lastPositions[i][0], f.lastPositions[i][1], f.lastPositions[i][2]);
    spareWords_[i] = f.spareWords[i];
    pointCounts_[i] = f.pointCounts[i];
    openFlags_[i] = f.openFlags[i] != 0;
    size_t c = size_t(pointCounts_[i]);
    if (c > 0)
      std::copy(f.records.begin() + long(at), f.records.begin() + long(at + c), points_[i]);
    // Running start of the next strip's records: counts of 3, 0 and 2 put the strips at 0, 3 and
    // 3.
    at += c;
  }
  return true;
}

int WorldSkidmarkNode::Enter(WorldTraversal *t) {
  (void)t;
  if (!shader_) return 0;
  WorldReserveEffectBlock(this, shader_, &geometry_, GL_TRIANGLE_STRIP);
  return 0;
}

int WorldSkidmarkNode::Paint(WorldRenderer *r) {
  if (!texture_ || !shader_ || r->GetPassMode() != WorldRenderer::PASS_COLOUR) return 0;
  r->PrepareNodePaint(shader_);
  WorldSetEffectViewProjection(shader_, scene_);
  DGPUShaderManager *m = kzmGetGPUShaderManager();
  if (DGPUShader *f = shader_->fragmentShader ? m->GetGPUShader(shader_->fragmentShader) : nullptr)
    if (DGPUUniform *u = f->GetUniform(DGPUShader::LIGHT_AMBIENT)) {
      const WorldSun *sun = scene_->GetSun();
      u->Set3f(sun->ambient[0], sun->ambient[1], sun->ambient[2]);
    }

  DPipe *pipe = r->GetPipe();
  pipe->SetTexUnit(0);
  texture_->Select();
  pipe->SetTexEnvMode(GL_MODULATE);
  pipe->Enable(DPipe::BLEND);
  glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
  pipe->CurrentUnit().EnableTexture2D();
  pipe->Disable(DPipe::CULL_FACE);
  pipe->Enable(DPipe::DEPTH_TEST);
  pipe->SetDepthFunc(GL_LEQUAL);
  pipe->Disable(DPipe::DEPTH_WRITE);
  pipe->Disable(DPipe::ALPHA_TEST);

  for (int i = 0; i < MAX_STRIPS; i++) {
    int c = pointCounts_[i];
    if (c <= 0 || !points_[i]) continue;
    glBegin(GL_TRIANGLE_STRIP);
    // A count of 1 draws nothing, and a count of 2 gives a single pair of vertices, which makes no
    // triangle yet.
    for (int j = 0; j <= c - 2; j++) {
      const MarkPoint &mp = points_[i][j];
      // Black with an alpha of at most 0.75 for an intensity of 1; GL blends it between points,
      // which gives the soft end of a closed strip.
      glColor4f(0, 0, 0, mp.intensity * 0.75f);
      glNormal3f(0, 1, 0);
      // The image's v grows by 1 a point, so it repeats once per segment whatever the segment's
      // length.
      glTexCoord2f(0, float(j));
      glVertex3fv(mp.left);
      glNormal3f(0, 1, 0);
      glTexCoord2f(1, float(j));
      glVertex3fv(mp.right);
    }
    glEnd();
  }
  return 0;
}
