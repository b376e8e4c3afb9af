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

WorldSkidmarkNode::WorldSkidmarkNode(WorldScene *s, const char *n) : WorldGraphicsNode(s, n, "skidmark") {
  flags |= PAINTS_ITSELF;
}

WorldSkidmarkNode::~WorldSkidmarkNode() {
  FreeArrays();
  ReleaseTexture();
  ReleasePrograms();
  delete shader;
}

void WorldSkidmarkNode::FreeArrays() {
  for (MarkPoint *&a : points) {
    qfree(a);
    a = nullptr;
  }
}

void WorldSkidmarkNode::ReleaseTexture() {
  if (texture && texture->Detach()) delete texture;
  texture = nullptr;
}

void WorldSkidmarkNode::ReleasePrograms() {
  if ((!vertexProgram && !fragmentProgram) || !kzmGetDGlobal()->gpuShaderManager) return;
  DGPUShaderManager *m = kzmGetGPUShaderManager();
  m->Release(&vertexProgram);
  m->Release(&fragmentProgram);
}

void WorldSkidmarkNode::LoadSettings(QInfo *settings, const char *prefix, const char *shaderFolder) {
  std::lock_guard<std::recursive_mutex> lock(scene->GetPhysicsLock());
  options = 0;
  FreeArrays();
  char key[256];
  snprintf(key, sizeof key, "%s.skid_mark_save", prefix);
  if (!settings->GetBool(key, true)) options |= NO_SAVE;
  snprintf(key, sizeof key, "%s.skid_mark_buffer", prefix);
  bufferSize = settings->GetInt(key, 0);
  snprintf(key, sizeof key, "%s.skid_mark_enable", prefix);
  if (settings->GetInt(key, 0) == 0 || bufferSize < 0) bufferSize = 0;

  for (int i = 0; i < MAX_STRIPS && bufferSize > 0; i++) {
    points[i] = static_cast<MarkPoint *>(qcalloc(size_t(bufferSize) * sizeof(MarkPoint)));
    if (!points[i]) {
      qwarn("RSkidMarkManager: out of memory");
      bufferSize = 0;
    }
  }

  ReleaseTexture();
  std::memset(pointCounts, 0, sizeof pointCounts);
  std::memset(spareWords, 0, sizeof spareWords);
  std::memset(openFlags, 0, sizeof openFlags);

  QImage image("data/images/skidmark.tga");
  if (image.IsOK()) {
    texture = new DBitMapTexture(&image, false); // holds the node's reference
  }

  ReleasePrograms();
  DGPUShaderManager *m = kzmGetGPUShaderManager();
  std::string folder(shaderFolder ? shaderFolder : "");
  vertexProgram = m->AttachVertexShader((folder + "/skidmark_v.cg").c_str());
  fragmentProgram = m->AttachFragmentShader((folder + "/skidmark_f.cg").c_str());

  freeFront = freeCount = 0;
  for (int i = 0; i < MAX_STRIPS; i++) Enqueue(i);
  CreateShader();
}

void WorldSkidmarkNode::CreateShader() {
  delete shader;
  shader = new DShader();
  shader->name = "skidmark";
  shader->shaderFlags = 0;
  DGPUShaderManager *m = kzmGetGPUShaderManager();
  if (vertexProgram) shader->vertexShader = m->Attach(vertexProgram);
  if (fragmentProgram) shader->fragmentShader = m->Attach(fragmentProgram);
  shader->layerCount = 1;
  DShaderLayer &l = shader->layers[0];
  l.texture = texture;
  if (texture) texture->Attach();
  for (int i = 0; i < 4; i++) {
    l.ambient[i] = l.diffuse[i] = 1;
    l.specular[i] = l.emission[i] = 0;
  }
  l.shininess = 0;
  l.layerFlags &= ~uint32_t(DShaderLayer::DEPTH_WRITE);
  l.layerFlags |= DShaderLayer::DEPTH_ALWAYS | DShaderLayer::ALPHA_TO_COVERAGE;
  l.texEnvMode = GL_MODULATE;
  shader->SetSortKey(600);
}

void WorldSkidmarkNode::Enqueue(int n) {
  freeOrder[(freeFront + freeCount) % MAX_STRIPS] = n;
  freeCount++;
}

int WorldSkidmarkNode::Dequeue() {
  int n = freeOrder[freeFront];
  freeFront = (freeFront + 1) % MAX_STRIPS;
  freeCount--;
  return n;
}

int WorldSkidmarkNode::GetFreeStrip() {
  std::lock_guard<std::recursive_mutex> lock(scene->GetPhysicsLock());
  // Before the settings there are no strips to hand out.
  if (freeCount == 0) return -1;
  int n = Dequeue();
  Enqueue(n);
  pointCounts[n] = 0;
  spareWords[n] = 0;
  openFlags[n] = 1;
  return n;
}

int WorldSkidmarkNode::TakeStrip(int n) {
  std::lock_guard<std::recursive_mutex> lock(scene->GetPhysicsLock());
  int m = Clamp(n);
  for (int i = 0; i < MAX_STRIPS && freeCount > 0 && freeOrder[freeFront] != m; i++) Enqueue(Dequeue());
  return GetFreeStrip();
}

WorldSkidmarkNode::MarkPoint WorldSkidmarkNode::MakePoint(int n, const DVector3 &p, float intensity,
                                                          float width) const {
  const DVector3 &q = lastPositions[n];
  DVector3 side(-(p.z - q.z), 0, p.x - q.x);
  side.SetLength(width / 2);
  return MarkPoint{{p.x + side.x, p.y + side.y, p.z + side.z},
                   {p.x - side.x, p.y - side.y, p.z - side.z},
                   intensity};
}

int WorldSkidmarkNode::AddMarkPoint(int n, DVector3 p, float intensity, float width) {
  std::lock_guard<std::recursive_mutex> lock(scene->GetPhysicsLock());
  // Replays feed any negative number: each asks for a new strip.
  if (n < 0) n = GetFreeStrip();
  if (n < 0) return n;
  n = Clamp(n);
  if (intensity <= 0) return n;
  int c = pointCounts[n];
  if (c >= bufferSize) {
    openFlags[n] = 0;
    n = GetFreeStrip();
  } else if (c > 0) {
    DVector3 d(p.x - lastPositions[n].x, p.y - lastPositions[n].y, p.z - lastPositions[n].z);
    if (d.x * d.x + d.y * d.y + d.z * d.z < 0.05f) return n;
    points[n][c - 1] = MakePoint(n, p, intensity, width);
  }
  lastPositions[n] = p;
  pointCounts[n]++;
  return n;
}

void WorldSkidmarkNode::MoveLastMarkPoint(int n, DVector3 &p, float intensity, float width) {
  std::lock_guard<std::recursive_mutex> lock(scene->GetPhysicsLock());
  if (n < 0) return;
  n = Clamp(n);
  p.y += 0.01f;
  int c = pointCounts[n];
  if (c >= 2) points[n][c - 2] = MakePoint(n, p, intensity, width);
}

void WorldSkidmarkNode::EndMarkStrip(int n) {
  std::lock_guard<std::recursive_mutex> lock(scene->GetPhysicsLock());
  if (n < 0) return;
  n = Clamp(n);
  if (pointCounts[n] > 2) points[n][pointCounts[n] - 2].intensity = 0;
  openFlags[n] = 0;
}

void WorldSkidmarkNode::EndAllStrips() {
  for (int i = 0; i < MAX_STRIPS; i++) EndMarkStrip(i);
}

void WorldSkidmarkNode::ClearAll() {
  std::lock_guard<std::recursive_mutex> lock(scene->GetPhysicsLock());
  std::memset(pointCounts, 0, sizeof pointCounts);
  ReleaseTexture();
}

bool WorldSkidmarkNode::Save(const char *folder) {
  std::lock_guard<std::recursive_mutex> lock(scene->GetPhysicsLock());
  if (options & NO_SAVE) return false;
  if (bufferSize == 0) return true;
  WorldSkidsFile f;
  f.bufferSize = uint32_t(bufferSize);
  for (int i = 0; i < MAX_STRIPS; i++) {
    f.lastPositions[i][0] = lastPositions[i].x;
    f.lastPositions[i][1] = lastPositions[i].y;
    f.lastPositions[i][2] = lastPositions[i].z;
    f.spareWords[i] = spareWords[i];
    f.pointCounts[i] = pointCounts[i];
    f.openFlags[i] = openFlags[i];
    int c = pointCounts[i];
    if (c <= 0) continue;
    f.records.insert(f.records.end(), points[i], points[i] + (c - 1));
    // The last record holds no drawn point: zeros, not whatever the array had.
    f.records.push_back(MarkPoint{});
  }
  return f.Write(SkidsPath(folder).c_str());
}

bool WorldSkidmarkNode::Load(const char *folder) {
  std::lock_guard<std::recursive_mutex> lock(scene->GetPhysicsLock());
  // Read and checked whole before the node changes: a damaged file leaves
  // the marks as they were.
  WorldSkidsFile f;
  if (!f.Read(SkidsPath(folder).c_str(), bufferSize)) return false;
  size_t at = 0;
  for (int i = 0; i < MAX_STRIPS; i++) {
    lastPositions[i].Set(f.lastPositions[i][0], f.lastPositions[i][1], f.lastPositions[i][2]);
    spareWords[i] = f.spareWords[i];
    pointCounts[i] = f.pointCounts[i];
    openFlags[i] = f.openFlags[i] != 0;
    size_t c = size_t(pointCounts[i]);
    if (c > 0) std::copy(f.records.begin() + long(at), f.records.begin() + long(at + c), points[i]);
    at += c;
  }
  return true;
}

int WorldSkidmarkNode::Enter(WorldTraversal *t) {
  (void)t;
  if (!shader) return 0;
  WorldReserveEffectBlock(this, shader, &geometry, GL_TRIANGLE_STRIP);
  return 0;
}

int WorldSkidmarkNode::Paint(WorldRenderer *r) {
  if (!texture || !shader || r->GetPassMode() != WorldRenderer::PASS_COLOUR) return 0;
  r->PrepareNodePaint(shader);
  WorldSetEffectViewProjection(shader, scene);
  DGPUShaderManager *m = kzmGetGPUShaderManager();
  if (DGPUShader *f = shader->fragmentShader ? m->GetGPUShader(shader->fragmentShader) : nullptr)
    if (DGPUUniform *u = f->GetUniform(DGPUShader::LIGHT_AMBIENT)) {
      const WorldSun *sun = scene->GetSun();
      u->Set3f(sun->ambient[0], sun->ambient[1], sun->ambient[2]);
    }

  DPipe *pipe = r->GetPipe();
  pipe->SetTexUnit(0);
  texture->Select();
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
    int c = pointCounts[i];
    if (c <= 0 || !points[i]) continue;
    glBegin(GL_TRIANGLE_STRIP);
    for (int j = 0; j <= c - 2; j++) {
      const MarkPoint &mp = points[i][j];
      glColor4f(0, 0, 0, mp.intensity * 0.75f);
      glNormal3f(0, 1, 0);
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
