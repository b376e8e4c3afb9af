// The extra 3-D passes of a frame: the texture mirror behind the focus car
// and the live environment map of the track around the local car, each
// rendering the world scene once more through a camera of its own; and the
// 3-D debug drawings.
#include "engine/manager/rscene.h"

#include "engine/car/rbody.h"
#include "engine/car/rcar.h"
#include "engine/core/rcontext.h"
#include "engine/core/rflags.h"
#include "engine/core/vkapp.h"
#include "engine/manager/rmanager.h"
#include "engine/track/rmovablebodylist.h"
#include "engine/track/ai/rrobot.h"
#include "engine/track/rtrack.h"
#include "engine/track/rtrafficgrid.h"
#include "kzm/camera/dcamera.h"
#include "kzm/gl/dcubemap.h"
#include "kzm/gl/dfbotexture.h"
#include "kzm/gl/dpipe.h"
#include "kzm/gl/dtexture.h"
#include "platform/gl/pgl.h"
#include "vendax/core/log.h"
#include "vendax/gl/qglcontext.h"
#include "vendax/image/qbitmap.h"
#include "world/nodes/worldbillboardnode.h"
#include "world/nodes/worldforegroundnode.h"
#include "world/nodes/worldrainnode.h"
#include "world/renderer/worldrenderer.h"
#include "world/scene/worldnode.h"
#include "world/scene/worldscene.h"

#include <cmath>
#include <string>

namespace {

// Degrees in one radian; an angle in degrees divided by this is what std::cos and std::sin take.
constexpr float DEGREES = 57.29578f;

void BindTarget(QFBOTarget *target) {
  if (QGLContext *c = QGLContext::GetCurrent()) c->BindFBO(target, 0);
}

// The world scene renders once through camera in place of its own.
void RenderThrough(WorldScene *world, const DCamera &camera) {
  // Only the contents of the world's camera are swapped, the object stays the same. Without the
  // copy back the frame's own view would go on from the pass's camera.
  DCamera saved;
  saved.CopyFrom(*world->GetCamera());
  world->GetCamera()->CopyFrom(camera);
  world->Render();
  world->GetCamera()->CopyFrom(saved);
}

// The cube faces in the 3D library's order (lt, rt, up, dn, fw, bw): where
// each looks and which way is up on it.
const float FACE_DIRECTION[6][3] = {{1, 0, 0},  {-1, 0, 0}, {0, 1, 0},
                                    {0, -1, 0}, {0, 0, 1},  {0, 0, -1}};
// Up must not be parallel to the direction, so the two faces that look along y take z as their up
// and the other four take -y.
const float FACE_UP[6][3] = {{0, -1, 0}, {0, -1, 0}, {0, 0, 1}, {0, 0, -1}, {0, -1, 0}, {0, -1, 0}};

// Hides every car's models for a pass, keeping which were shown.
void HideCars(RScene *scene, bool shown[RScene::MAX_CARS]) {
  // Only the first GetCarCount() entries of shown are written, so the car count must not change
  // before RestoreCars reads them.
  for (int i = 0; i < scene->GetCarCount(); i++) {
    WorldGroupNode *node = scene->GetCar(i)->groupNode;
    shown[i] = node && node->IsVisible();
    if (node) node->Hide();
  }
}

void RestoreCars(RScene *scene, const bool shown[RScene::MAX_CARS]) {
  // A true entry means the car had a node when it was hidden, so the node is not checked for null
  // again.
  for (int i = 0; i < scene->GetCarCount(); i++)
    if (shown[i]) scene->GetCar(i)->groupNode->Show();
}

// A node hidden for a pass and shown again only when it was shown before.
class HiddenForPass {
public:
  // A null node is accepted: shown_ is then false and the destructor does nothing.
  explicit HiddenForPass(WorldNode *node) : node_(node), shown_(node && node->IsVisible()) {
    if (node_) node_->Hide();
  }
  ~HiddenForPass() {
    if (shown_) node_->Show();
  }
  // A copy would show the node again at its own end, perhaps while the pass still runs.
  HiddenForPass(const HiddenForPass &) = delete;
  HiddenForPass &operator=(const HiddenForPass &) = delete;

private:
  WorldNode *node_;
  bool shown_;
};

} // namespace

void RScene::RenderMirrorTexture(bool clearOnly) {
  RManager *m = &manager_;
  // Hosts without a multiview object (the track editor) keep the mirror as
  // it was made.
  if (!m->multiview || !m->worldScene) return;
  WorldScene *world = m->worldScene;
  // A rate below 1 counts as 1, which keeps the modulo valid. From 0 with a rate of 3, mirrorFrame
  // runs 1, 2, 0 and the mirror is drawn on the third call.
  const int rate = m->mirrorUpdateRate >= 1 ? int(m->mirrorUpdateRate) : 1;
  mirrorFrame = (mirrorFrame + 1) % rate;
  auto *renderer = static_cast<WorldRenderer *>(world->GetRenderer());
  DTexture *texture = renderer ? renderer->GetMirrorTexture() : nullptr;
  if (mirrorFrame != 0 || !texture || !(RCTX->flags & RMF_TEXTURE_MIRROR)) return;
  DPipe *pipe = world->GetPipe();
  if (m->mirrorFBO) {
    BindTarget(m->mirrorFBO);
    // glClear leaves depth untouched while the depth mask is off, so depth writing has to be on
    // first.
    pipe->Enable(DPipe::DEPTH_WRITE);
    glClear(GL_DEPTH_BUFFER_BIT);
  }
  const int w = texture->GetWidth(), h = texture->GetHeight();
  if (clearOnly) {
    glClearColor(0.5f, 0.5f, 0.5f, 0.5f);
    glClear(GL_COLOR_BUFFER_BIT);
    if (m->mirrorFBO) {
      BindTarget(nullptr);
    } else {
      texture->Select();
      glCopyTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, 0, 0, w, h);
    }
    return;
  }
  // The target is already bound here, so leaving early must unbind it or the rest of the frame
  // would be drawn into the mirror.
  if (!focusCar || !focusCar->body) {
    if (m->mirrorFBO) BindTarget(nullptr);
    return;
  }
  static DCamera camera;
  camera.nearZ = 0.1f;
  camera.farZ = m->mirrorVisibility;
  camera.fov = m->mirrorFov;
  camera.aspect = 3.0f;
  camera.vx = camera.vy = 0;
  camera.vwid = w, camera.vhgt = h;
  if (!m->mirrorFBO) {
    // Without a target of its own the mirror is drawn in the window's bottom left corner. The
    // scissor keeps clears inside it, which a viewport alone does not do.
    glEnable(GL_SCISSOR_TEST);
    glScissor(0, 0, w, h);
  }
  // The body's axes turned about the vertical by the mirror's angle.
  const float *r = focusCar->body->rotation.m;
  const float a = m->mirrorAngle / DEGREES, c = std::cos(a), s = std::sin(a);
  // Turns a vector about the body's y axis, then takes it to world axes, the rows of r being x, y
  // and z. At an angle of 0, (0, 0, 1) gives the body's z axis; at 90 degrees tx is 1 and tz 0,
  // which gives its x axis.
  auto turned = [&](float x, float y, float z) {
    const float tx = c * x + s * z, tz = -s * x + c * z;
    return DVector3(r[0] * tx + r[1] * y + r[2] * tz, r[3] * tx + r[4] * y + r[5] * tz,
                    r[6] * tx + r[7] * y + r[8] * tz);
  };
  const DVector3 &p = focusCar->body->position;
  const DVector3 offset = turned(m->mirrorOffset[0], m->mirrorOffset[1], m->mirrorOffset[2]);
  const DVector3 forward = turned(0, 0, 1);
  camera.method = DCamera::METHOD_LOOKAT;
  // The extra 1.0 is added along the world's y and does not lean with the body, unlike the offset.
  camera.from = DVector3(p.x + offset.x, p.y + offset.y + 1.0f, p.z + offset.z);
  // Minus forward makes the camera look back along the car when the mirror's angle is 0.
  camera.to = DVector3(camera.from.x - forward.x * 5, camera.from.y - forward.y * 5,
                       camera.from.z - forward.z * 5);
  camera.up = turned(0, 1, 0);

  { // the pass: without the focus car and the rain, its fog at the mirror's visibility
    HiddenForPass car(focusCar->groupNode);
    HiddenForPass rain(m->rainNode);
    WorldFog *fog = world->GetFog();
    // The fog is the world's own object, changed in place, so it is copied here and put back after
    // the pass.
    const WorldFog savedFog = *fog;
    if (fog->mode == GL_LINEAR && RCTX->rules.fxVisibility > 0) {
      // Start and end shrink by one factor, so the fog keeps its shape: with a visibility of 1000
      // and 200 in the mirror k is 0.2, and fog from 100 to 1000 runs from 20 to 200.
      const float k = m->mirrorVisibility / RCTX->rules.fxVisibility;
      fog->start *= k, fog->end *= k;
    }
    // The whole word is saved, so a flag that was off before the pass stays off after it.
    const uint32_t savedFlags = world->GetFlags();
    world->SetFlags(savedFlags & ~uint32_t(0x10 | 0x10000));
    RenderThrough(world, camera);
    world->SetFlags(savedFlags);
    *fog = savedFog;
  }
  if (m->mirrorFBO) {
    BindTarget(nullptr);
  } else {
    texture->Select();
    glCopyTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, 0, 0, w, h);
    // The mirror's depths must not hide parts of the main scene in this corner. The scissor is
    // still on, so the rest of the window's depth is kept; disabling it has to come after.
    glClear(GL_DEPTH_BUFFER_BIT);
    glDisable(GL_SCISSOR_TEST);
  }
}

void RScene::UpdateLiveEnvMap() {
  RManager *m = &manager_;
  if (!m->worldScene) return;
  if (m->liveMapFlags & 1) {
    if (m->liveMapFlags & 2) return;
    m->liveMapFlags |= 2;
  }
  // With 4 frames per update three calls return here and the fourth draws. At 2 sides a time the
  // six faces then take three updates, or 12 calls.
  if (++liveMapFrame < m->liveMapFramesPerUpdate) return;
  liveMapFrame = 0;
  RCar *car = GetLocalCar();
  if (!car || !car->body) return;
  WorldScene *world = m->worldScene;
  DTexture *cube = m->liveEnvMapTexture;
  // The render target's size goes before the texture's. With neither the size is 0 and the method
  // returns before anything is hidden.
  const int size = m->liveEnvMap ? m->liveEnvMap->GetWidth() : cube ? cube->GetWidth() : 0;
  if (size <= 0) return;

  bool carsShown[MAX_CARS];
  // The camera sits at the local car's position and would see its model from inside. No return may
  // come between this and RestoreCars, as the cars are not shown again by a destructor.
  HideCars(this, carsShown);
  HiddenForPass rain(m->rainNode);
  HiddenForPass fades(m->foregroundNode);
  const bool save = (sceneFlags & 1) && !m->liveEnvMap;
  static DCamera camera;
  for (int n = 0; n < m->liveMapSidesPerFrame; n++) {
    const int face = liveMapFace;
    camera.method = DCamera::METHOD_LOOKAT;
    // Six square views of 90 degrees meet at their edges and cover every direction once.
    camera.fov = 90;
    camera.aspect = 1;
    camera.nearZ = 0.1f;
    camera.farZ = RCTX->rules.fxVisibility;
    camera.vx = camera.vy = 0;
    camera.vwid = camera.vhgt = size;
    const DVector3 &p = car->body->position;
    const float *d = FACE_DIRECTION[face], *u = FACE_UP[face];
    camera.from = p;
    camera.to = DVector3(p.x + d[0], p.y + d[1], p.z + d[2]);
    camera.up = DVector3(u[0], u[1], u[2]);
    if (m->liveEnvMap) {
      BindTarget(m->liveEnvMap);
      m->liveEnvMap->SelectFace(face);
    }
    glViewport(0, 0, size, size);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    RenderThrough(world, camera);
    if (!m->liveEnvMap && cube) {
      cube->Select();
      // GL numbers its six cube faces in a row as +x, -x, +y, -y, +z, -z, the order of
      // FACE_DIRECTION, so the face index can be added.
      glCopyTexSubImage2D(GLenum(GL_TEXTURE_CUBE_MAP_POSITIVE_X + face), 0, 0, 0, 0, 0, size, size);
    }
    if (m->liveMapShown >= 0) {
      if (face == m->liveMapShown) {
        qmsg("show livemap %d\n", face);
        vkSwapBuffers();
      } else {
        glClearColor(1, 1, 1, 1);
        glClear(GL_COLOR_BUFFER_BIT);
      }
    }
    if (save) {
      // 32 bits a pixel match the four bytes glReadPixels writes for each RGBA pixel.
      QBitMap bitmap(32, size, size);
      glReadPixels(0, 0, size, size, GL_RGBA, GL_UNSIGNED_BYTE, bitmap.GetPixelPointer(0, 0));
      const std::string file =
          std::string("data/dump/track_") + DCubeMap::GetPostFix(face) + ".tga";
      bitmap.Write(file.c_str(), 1);
    }
    // The face is kept in the scene, so the next update goes on where this one stopped; after 5
    // comes 0.
    liveMapFace = (face + 1) % 6;
  }
  if (save) {
    sceneFlags &= ~1u;
    RCTX->ConsolePrint("Trackmap saved.\n");
  }
  RestoreCars(this, carsShown);
  if (m->liveEnvMap) BindTarget(nullptr);
}

void RScene::PaintDebug() {
  RManager *m = &manager_;
  RTrack *track = m->GetTrack();
  if (!track || !m->worldScene) return;
  const uint32_t d1 = RCTX->debugSwitches, d2 = RCTX->debugSwitches2;
  // These two masks gather the switches tested below. A new drawing needs its bit here too, or it
  // will not appear when it is the only one switched on.
  const uint32_t any1 = RDBG_SHOW_SPLINE_TRIS | RDBG_SHOW_TIMELINES | RDBG_WIRE_PHYSICS |
                        RDBG_SHOW_MOVABLES | RDBG_SHOW_AI_LINES | RDBG_SHOW_TRAFFIC;
  const uint32_t any2 = 0x200 | 0x8000;
  if (!(d1 & any1) && !(d2 & any2)) return;
  glMatrixMode(GL_MODELVIEW);
  glPushMatrix();
  // With the view alone as modelview matrix the drawings can give their points in world
  // coordinates.
  glLoadMatrixf(m->worldScene->GetCamera()->view.m);
  if (d1 & RDBG_SHOW_SPLINE_TRIS) track->PaintSplines(nullptr, 0, false);
  if (d1 & RDBG_SHOW_AI_LINES) {
    // The lines are those of the first car only; the cast gives null for another kind of robot,
    // and nothing is drawn.
    auto *robot =
        GetCarCount() > 0 && GetCar(0) ? dynamic_cast<RRobot *>(GetCar(0)->robot) : nullptr;
    if (robot) robot->GetAILines()->Paint();
  }
  if (d1 & RDBG_SHOW_TIMELINES) track->PaintTimeLines();
  if (d2 & 0x200) track->PaintTriggerLines();
  if (d2 & 0x8000) track->PaintLidar();
  if (d1 & RDBG_WIRE_PHYSICS) track->PaintCollision();
  if ((d1 & RDBG_SHOW_MOVABLES) && track->GetMovables()) track->GetMovables()->PaintDebug();
  if (d1 & RDBG_SHOW_TRAFFIC) track->GetTrafficGrid()->Paint();
  // A drawing may have left another matrix mode, and the pop must take from the stack that was
  // pushed.
  glMatrixMode(GL_MODELVIEW);
  glPopMatrix();
}
