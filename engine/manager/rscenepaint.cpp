// One frame of the engine: the 3-D world through the camera the view's
// director selected (with the passes that feed it: shadow maps, the texture
// mirror, the live environment map), the 3-D debug drawings, then the 2-D
// overlays in their fixed order. The track editor paints its own overlays:
// for it the frame ends after the 3-D passes.
//
// Index: the frame paint; the overlay table; clearing, lights and the
// overlay projection; dashboards and the 3-D dials; the simple mirror quad.
#include "engine/manager/rscene.h"

#include "engine/car/rbody.h"
#include "engine/car/rcar.h"
#include "engine/core/rcontext.h"
#include "engine/core/rprobe.h"
#include "engine/core/rsteplock.h"
#include "engine/core/rflags.h"
#include "engine/core/rtime.h"
#include "engine/core/vkscreen.h"
#include "engine/car/rcamera.h"
#include "engine/analyser/panalyzer.h"
#include "engine/controls/dashboards/pmoltix.h"
#include "engine/controls/debug/rdebugstats.h"
#include "engine/controls/dashboards/rinfopaint.h"
#include "engine/controls/dashboards/rliveview.h"
#include "engine/controls/dashboards/rsignalgraph.h"
#include "engine/controls/dashboards/rviews.h"
#include "engine/manager/rloadingindicator.h"
#include "engine/manager/vksplash.h"
#include "engine/manager/rmanager.h"
#include "engine/manager/renv.h"
#include "engine/manager/rsun.h"
#include "engine/network/rnetwork.h"
#include "engine/scripting/rconsole.h"
#include "engine/scripting/rscriptmanager.h"
#include "engine/core/rsteplock.h"
#include "engine/track/rminimap.h"
#include "engine/track/rmovablebodylist.h"
#include "engine/track/rpacenotes.h"
#include "engine/track/rbestline.h"
#include "engine/track/rdrawsplineedge.h"
#include "engine/track/ai/rrobot.h"
#include "engine/track/rtrack.h"
#include "kzm/camera/dcamera.h"
#include "kzm/camera/dcameramanager.h"
#include "kzm/camera/ddirector.h"
#include "kzm/gl/dfbotexture.h"
#include "kzm/gl/dfps.h"
#include "kzm/gl/dpipe.h"
#include "kzm/gl/dtexture.h"
#include "platform/gl/pgl.h"
#include "vendax/gl/qglcheck.h"
#include "world/nodes/worldforegroundnode.h"
#include "world/renderer/worldmotionblur.h"
#include "world/renderer/worldrenderer.h"
#include "world/renderer/worldshadowmapper.h"
#include "world/scene/worldscene.h"
#include "world/scene/worldscenehost.h"

#include <algorithm>
#include <cmath>

namespace {

bool IsSlave() { return RCTX->multiviewSlave; }

WorldMotionBlur *MotionBlur(WorldScene *scene) {
  auto *renderer = static_cast<WorldRenderer *>(scene->GetRenderer());
  return renderer ? renderer->GetMotionBlur() : nullptr;
}

int BlurMethod(WorldScene *scene) {
  WorldMotionBlur *blur = MotionBlur(scene);
  return blur ? blur->GetMethod() : WorldMotionBlur::OFF;
}

// A colour per second of server time for the first 100 ms of it, so the
// clocks of several machines can be compared by eye.
void FlashNetworkTime(RManager *m) {
  if (!m->network) return;
  const int t = m->network->GetServerTime();
  if (t % 1000 >= 100) return;
  static const float COLOURS[4][3] = {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}, {1, 0, 1}};
  const float *c = COLOURS[(t / 1000) % 4];
  glClearColor(c[0], c[1], c[2], 0);
  glClear(GL_COLOR_BUFFER_BIT);
}

RPacenotes *Pacenotes(RManager *m) {
  return m && m->GetTrack() ? m->GetTrack()->GetPacenotes() : nullptr;
}

// While the pace notes are edited the console sits under the other overlays.
bool PaceNotesInEditMode() {
  RPacenotes *notes = Pacenotes(RMGR);
  return notes && notes->IsEditing();
}

// The panels drawn through the window's canvas set their own projection,
// blending and texture mode without the pipe; the overlays after them (the
// fades above all) expect the state the overlay projection left.
class CanvasStateGuard {
public:
  CanvasStateGuard() {
    glPushAttrib(GL_ALL_ATTRIB_BITS);
    for (GLenum mode : MODES) {
      glMatrixMode(mode);
      glPushMatrix();
    }
  }
  ~CanvasStateGuard() {
    for (GLenum mode : MODES) {
      glMatrixMode(mode);
      glPopMatrix();
    }
    glPopAttrib(); // the matrix mode with it
  }
  CanvasStateGuard(const CanvasStateGuard &) = delete;
  CanvasStateGuard &operator=(const CanvasStateGuard &) = delete;

private:
  static constexpr GLenum MODES[3] = {GL_TEXTURE, GL_PROJECTION, GL_MODELVIEW};
};

// One 2-D overlay: its name (told to the observer), when it paints, what.
struct Overlay {
  const char *name;
  bool (*when)(RManager *m);
  void (*paint)(RManager *m);
};

bool Always(RManager *) { return true; }
bool NotSlave(RManager *) { return !IsSlave(); }

const Overlay OVERLAYS[] = {
    {"console", [](RManager *) { return PaceNotesInEditMode(); },
     [](RManager *m) {
       if (m->console) m->console->Paint();
     }},
    {"dashboards", [](RManager *) { return !IsSlave() && (RCTX->flags & RMF_STARTED); },
     [](RManager *m) {
       CanvasStateGuard guard;
       m->scene->PaintViews();
     }},
    {"mirror", [](RManager *) { return (RCTX->flags & RMF_SIMPLE_MIRROR) != 0; },
     [](RManager *m) { m->scene->PaintMirrorQuad(); }},
    {"pacenotes", Always,
     [](RManager *m) {
       CanvasStateGuard guard;
       if (RPacenotes *notes = Pacenotes(m)) notes->Paint();
     }},
    {"minimap", Always,
     [](RManager *m) {
       if (RMiniMap *map = m->GetTrack() ? m->GetTrack()->GetMiniMap() : nullptr) map->PaintAll();
     }},
    {"infotext", Always,
     [](RManager *m) {
       CanvasStateGuard guard;
       if (m->infoText) m->infoText->Paint(-1);
       RDebugPaintStats();
     }},
    {"fades", Always,
     [](RManager *m) {
       if (m->foregroundNode) m->foregroundNode->Paint(nullptr);
     }},
    {"graphs", Always,
     [](RManager *m) {
       CanvasStateGuard guard;
       for (RSignalGraph *graph : m->signalGraphs)
         if (graph) graph->Paint();
     }},
    {"glcheck", [](RManager *) { return (RCTX->debugSwitches2 & RDBG2_GL_CHECKS) != 0; },
     [](RManager *) { QCheckGLErrors("RScene:Paint()"); }},
    {"quicklog", Always, [](RManager *) {}},
    {"liveviews", Always,
     [](RManager *m) {
       CanvasStateGuard guard;
       if (m->liveView) m->liveView->Paint();
     }},
    {"curves", [](RManager *m) { return m->curveSet != nullptr; },
     [](RManager *m) {
       CanvasStateGuard guard;
       m->curveSet->Paint();
     }},
    {"analyser", [](RManager *m) { return m->analyzer != nullptr; },
     [](RManager *m) {
       CanvasStateGuard guard;
       m->analyzer->Paint();
     }},
    {"scripts", Always,
     [](RManager *m) {
       if (!m->scriptManager) return;
       // A step on the physics thread runs scripts on the same type objects.
       RStepLock lock;
       CanvasStateGuard guard;
       m->scriptManager->Run(1);
     }},
    {"race", Always, [](RManager *) { RCTX->PaintRace(); }},
    {"splash", NotSlave,
     [](RManager *m) {
       CanvasStateGuard guard;
       vkPaintSplash();
       if (m->loadingIndicator) m->loadingIndicator->Paint();
     }},
    {"console", [](RManager *) { return !PaceNotesInEditMode(); },
     [](RManager *m) {
       if (m->console) m->console->Paint();
     }},
};

} // namespace

void vkSceneLightsCallback() {
  if (RMGR && RMGR->scene) RMGR->scene->SetupLights();
}

void vkDials3DCallback() {
  RManager *m = RMGR;
  if (!m || !m->scene) return;
  if (!IsSlave()) m->scene->PaintDials3D();
  m->scene->PaintTrackAids();
}

void RScene::Paint() {
  // The picture is of the cars, the race and the scene graph as the steps
  // left them: none moves while it is painted.
  RStepLock lock;
  RManager *m = &manager_;
  if (camMode == CAM_NONE) {
    glClearColor(0, 0, 0, 0);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    return;
  }
  if (!m->worldScene) return;
  WorldScene *world = m->worldScene;
  if (m->GetTrack() && m->GetTrack()->GetMovables()) m->GetTrack()->GetMovables()->Update();

  const int now = RSimNow();
  renderDeltaTime = std::max(0, now - lastRenderTime);
  lastRenderTime = now;
  WorldFrameClock &clock = WorldGetFrameClock();
  clock.timeMilliseconds = now;
  clock.frameTime = clock.frameTime2 = float(renderDeltaTime) * 0.001f;

  if (!world->UpdateCameraManager()) return;
  DPipe *pipe = world->GetPipe();
  if (pipe) pipe->Sync();

  WorldMotionBlur *blur = MotionBlur(world);
  const bool blurTarget = BlurMethod(world) == WorldMotionBlur::RENDER_TARGET;
  if (!blurTarget) {
    if (blur) blur->BeginFrame();
    ClearBuffers();
  } else if (RCTX->flags & (RMF_TEXTURE_MIRROR | RMF_SIMPLE_MIRROR)) {
    ClearBuffers();
  }
  world->RenderShadowMaps();
  RenderMirrorTexture(false);
  if (RCTX->flags & RMF_LIVE_ENVMAP) UpdateLiveEnvMap();

  // The main view.
  if (blurTarget) {
    blur->BeginFrame();
    ClearBuffers();
  }
  if (m->secondCamera) {
    world->GetCamera()->CopyFrom(*m->secondCamera);
    world->GetCamera()->farZ = RCTX->rules.fxVisibility;
  }
  world->RenderCameraManager();
  if (RCTX->debugSwitches & RDBG_FLASH_NETWORK) FlashNetworkTime(m);
  if (m->sun && m->GetTrack()) m->sun->TestVisibility();

  const bool editor = RCTX->applicationKind == 1;
  GLdouble modelView[16], projection[16];
  if (editor) {
    glGetDoublev(GL_MODELVIEW_MATRIX, modelView);
    glGetDoublev(GL_PROJECTION_MATRIX, projection);
  }
  SetupOverlayProjection();
  if (blurTarget) {
    const float strength = blur->GetConfiguredBlurAlpha();
    const float fps = world->GetFPS() ? world->GetFPS()->GetFPS() : 0;
    blur->SetBlurAlpha(std::min(strength, std::min(0.99f, strength * fps * 0.01f)));
    blur->EndFrame();
  }
  if (!IsSlave()) PaintDebug();
  if (m->sun && m->GetTrack()) m->sun->PaintFlare();
  if (m->GetEnvironment()) m->GetEnvironment()->PaintLightning();
  world->PaintShadowMapDebug();
  if (editor) {
    glMatrixMode(GL_PROJECTION);
    glLoadMatrixd(projection);
    glMatrixMode(GL_MODELVIEW);
    glLoadMatrixd(modelView);
    return;
  }
  for (const Overlay &overlay : OVERLAYS) {
    if (!overlay.when(m)) continue;
    vkProbe().Overlay(overlay.name);
    overlay.paint(m);
  }
}

void RScene::ClearBuffers() {
  RManager *m = &manager_;
  const float *c = m->GetTrack() ? m->GetTrack()->sky : nullptr;
  glClearColor(c ? c[0] : 0, c ? c[1] : 0, c ? c[2] : 0, c ? c[3] : 0);
  GLbitfield bits = GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT | GL_STENCIL_BUFFER_BIT;
  if (m->worldScene && BlurMethod(m->worldScene) == WorldMotionBlur::RENDER_TARGET &&
      RCTX->applicationKind != 1) {
    // The render target has its own colour; the window keeps only depth,
    // and the stencil unless the shadow maps are on.
    auto *mapper = static_cast<WorldShadowMapper *>(m->worldScene->GetShadowMapper());
    const bool shadowMaps = mapper && (mapper->GetFlags() & WorldShadowMapper::ENABLED);
    bits = shadowMaps ? GL_DEPTH_BUFFER_BIT : GL_DEPTH_BUFFER_BIT | GL_STENCIL_BUFFER_BIT;
  }
  glClear(bits);
}

void RScene::SetupOverlayProjection() {
  RManager *m = &manager_;
  DPipe *pipe = m->worldScene ? m->worldScene->GetPipe() : nullptr;
  if (pipe) pipe->Disable(DPipe::DEPTH_TEST);
  const int w = m->windowWidth, h = m->windowHeight;
  glMatrixMode(GL_PROJECTION);
  glLoadIdentity();
  glOrtho(0, w, 0, h, -1, 1);
  glMatrixMode(GL_MODELVIEW);
  glLoadIdentity();
  glDisable(GL_TEXTURE_GEN_S);
  glDisable(GL_TEXTURE_GEN_T);
  glColor4f(1, 1, 1, 1);
  if (pipe) {
    pipe->Disable(DPipe::LIGHTING);
    pipe->Disable(DPipe::BLEND);
  }
  WorldSceneHost *host = m->worldScene ? m->worldScene->GetHost() : nullptr;
  glViewport(0, 0, host ? host->GetOutputWidth() : w, host ? host->GetOutputHeight() : h);
}

void RScene::SetupLights() {
  RManager *m = &manager_;
  if (!m->worldScene) return;
  WorldScene *world = m->worldScene;
  DVector3 dir(1, 1, 1);
  const bool withSun = m->GetTrack() && m->sun;
  if (withSun) dir = m->sun->GetDirection();
  const float position[4] = {dir.x, dir.y, dir.z, 0};
  glLightfv(GL_LIGHT0, GL_POSITION, position);
  if (withSun) {
    glLightfv(GL_LIGHT0, GL_AMBIENT, m->sun->ambient);
    glLightfv(GL_LIGHT0, GL_DIFFUSE, m->sun->diffuse);
    glLightfv(GL_LIGHT0, GL_SPECULAR, m->sun->specular);
  }
  const float black[4] = {0, 0, 0, 1};
  glLightModelfv(GL_LIGHT_MODEL_AMBIENT, black);
  if (DPipe *pipe = world->GetPipe()) {
    pipe->Enable(DPipe::LIGHTING);
    pipe->Enable(DPipe::LIGHT0);
  }
  WorldSun *sun = world->GetSun();
  if (!sun) return;
  dir.Normalize();
  sun->direction[0] = dir.x, sun->direction[1] = dir.y, sun->direction[2] = dir.z;
  for (int i = 0; i < 3; i++) {
    sun->color[i] = withSun ? m->sun->diffuse[i] : 1.0f;
    sun->ambient[i] = withSun ? m->sun->ambient[i] : 0.2f;
  }
}

void RScene::SetDefaultGLState() {
  glClearColor(0.2f, 0.3f, 0.4f, 0);
  glShadeModel(GL_FLAT);
  RManager *m = &manager_;
  DPipe *pipe = m->worldScene ? m->worldScene->GetPipe() : nullptr;
  // Through the world's pipe when there is one, so that its record of the
  // state stays true.
  const struct {
    int bit;
    GLenum cap;
  } states[] = {{DPipe::CULL_FACE, GL_CULL_FACE},
                {DPipe::LIGHTING, GL_LIGHTING},
                {DPipe::LIGHT0, GL_LIGHT0},
                {DPipe::DEPTH_TEST, GL_DEPTH_TEST}};
  for (const auto &s : states) {
    if (pipe)
      pipe->Enable(s.bit);
    else
      glEnable(s.cap);
  }
}

void RScene::PaintViews() {
  if (focusCar) {
    RViews *views = focusCar->views;
    if (!views) return; // a car without dashboards hides the global ones too
    RView *view = nullptr;
    switch (camMode) {
      case CAM_TRACK:
      case CAM_DIRECTOR:
        view = views->GetView(3) ? views->GetView(3) : views->GetView(0);
        break;
      case CAM_HELI:
        break;
      default: {
        const int camFlags = GetCarCameraFlags();
        view = views->GetView(camFlags >= 0 && (camFlags & RCamera::MODEL_INCAR) ? 2 : 0);
      }
    }
    if (view) view->Paint2D();
  }
  if (globalViews) {
    globalViews->car = focusCar;
    if (RView *view = globalViews->GetView(0)) view->Paint2D();
  }
}

void RScene::PaintDials3D() {
  // Dials that stand in the cockpit: view 1 of the focus car's dashboards.
  RView *view =
      focusCar && focusCar->views && focusCar->body ? focusCar->views->GetView(1) : nullptr;
  if (!view) return;
  GLint mode = GL_MODELVIEW;
  glGetIntegerv(GL_MATRIX_MODE, &mode);
  glMatrixMode(GL_MODELVIEW);
  glPushMatrix();
  focusCar->body->PaintSetup();
  view->Paint3D();
  glMatrixMode(GL_MODELVIEW);
  glPopMatrix();
  glMatrixMode(GLenum(mode));
}

void RScene::PaintTrackAids() {
  RManager *m = &manager_;
  RTrack *track = m->GetTrack();
  RCar *local = GetLocalCar();
  // The strips are laid around the local car and from its AI lines.
  if (!focusCar || !track || !local) return;
  glMatrixMode(GL_MODELVIEW);
  glPushMatrix();
  const RSplineRep *spline = track->GetSplineRep();
  auto *robot = dynamic_cast<RRobot *>(local->robot);
  track->GetBestLine()->Paint(spline, robot ? robot->GetAILines() : nullptr, playbackGhost,
                              local->GetTrackNode(), IsSlave());
  track->GetSplineEdge()->Paint(spline, local->GetTrackNode());
  glMatrixMode(GL_MODELVIEW);
  glPopMatrix();
}

void RScene::PaintMirrorQuad() {
  RManager *m = &manager_;
  if (!m->worldScene) return;
  auto *renderer = static_cast<WorldRenderer *>(m->worldScene->GetRenderer());
  DTexture *texture = renderer ? renderer->GetMirrorTexture() : nullptr;
  if (!texture) return;
  DPipe *pipe = m->worldScene->GetPipe();
  const float x = vkScaleScreenX(m->simpleMirror[0]);
  const float y = float(m->windowHeight) - vkScaleY(m->simpleMirror[1]);
  const float w = vkScaleWidth(m->simpleMirror[2]);
  const float h = vkScaleY(m->simpleMirror[3]);

  pipe->Disable(DPipe::LIGHTING);
  pipe->Disable(DPipe::BLEND);
  pipe->Disable(DPipe::TEXTURE_2D);
  glColor4f(0, 0, 0, 1);
  glBegin(GL_QUADS);
  glVertex2f(x - 2, y + 2);
  glVertex2f(x + w + 2, y + 2);
  glVertex2f(x + w + 2, y - h - 2);
  glVertex2f(x - 2, y - h - 2);
  glEnd();

  // A mirror shows the world flipped left to right: the left edge takes the
  // texture's end, the right edge its start.
  pipe->Enable(DPipe::TEXTURE_2D);
  texture->Select();
  pipe->SetTexEnvMode(GL_MODULATE);
  glColor4f(1, 1, 1, 1);
  const float s0 = m->mirrorTexEnd, s1 = m->mirrorTexStart;
  glBegin(GL_QUADS);
  glTexCoord2f(s0, 1);
  glVertex2f(x, y);
  glTexCoord2f(s1, 1);
  glVertex2f(x + w, y);
  glTexCoord2f(s1, 0);
  glVertex2f(x + w, y - h);
  glTexCoord2f(s0, 0);
  glVertex2f(x, y - h);
  glEnd();
  pipe->Disable(DPipe::TEXTURE_2D);
  if (IsSlave()) glViewport(0, 0, m->windowWidth / 2, m->windowHeight);
}
