// One frame of the editor: its idle procedure paints, then moves the view
// and keeps the engine's cameras, track sounds and listener at the view.
// The engine's own frame function never runs here: simulated time moves only
// on the engine's physics thread, while it is unpaused.
#include "editor.h"

#include "editorhud.h"
#include "editorview.h"
#include "placemodes.h"
#include "splinemode.h"

#include "engine/core/rsmd.h"
#include "engine/manager/rmanager.h"
#include "engine/manager/rscene.h"
#include "engine/manager/rsun.h"
#include "engine/track/rtrackvrml.h"
#include "kzm/camera/dcamera.h"
#include "kzm/camera/dcameramanager.h"
#include "platform/sound/soundsystem.h"
#include "vendax/app/qapp.h"
#include "vendax/app/qdraw.h"
#include "vendax/app/qsamplesetup.h"
#include "vendax/core/qinfo.h"
#include "vendax/core/qsleep.h"
#include "world/scene/worldenvironment.h"
#include "world/scene/worldscene.h"

#include "platform/gl/pgl.h"

namespace {

constexpr int FRAME_SLEEP_MS = 10;
constexpr float NO_TRACK_GREY = 192.0f / 255.0f;

void UpdateListener() {
  psnd::System *sound = QSampleGetSystem();
  if (!sound) return;
  const EditorView &v = *editor.view;
  const psnd::Vector position{v.x, v.y, v.z}, velocity{0, 0, 0}, forward{0, 0, 1}, up{0, 1, 0};
  sound->set3DSettings(1.0f, 1.0f, editor.rolloff);
  sound->set3DListenerAttributes(0, &position, &velocity, &forward, &up);
  sound->update();
}

} // namespace

void idleFunc() {
  QSleep(FRAME_SLEEP_MS);
  editor.Previews().StepCameraPreviews();
  PaintFrame();
  glFlush();
  if (!editor.track) return;
  editor.Splines().SplineSemiAutoStep();
  editor.view->Step();
  RManager *m = RMGR;
  RScene *scene = m ? m->scene : nullptr;
  const EditorView &v = *editor.view;
  const float position[3] = {v.x, v.y, v.z};
  if (scene) {
    scene->SetCamMode(RScene::CAM_HELI, -1, 0);
    if (scene->heliSpring) scene->heliSpring->Reset(position, nullptr);
  }
  editor.track->UpdateTrackAudio(DVector3(v.x, v.y, v.z));
  UpdateListener();
}

namespace {

// Until a track has loaded the window shows grey under its widgets, so the
// user can always choose one.
void PaintWithoutTrack() {
  glClearColor(NO_TRACK_GREY, NO_TRACK_GREY, NO_TRACK_GREY, 0);
  glClear(GL_COLOR_BUFFER_BIT);
  PaintPanels();
  SwapShell();
}

} // namespace

void PaintFrame() {
  if (!editor.track) {
    PaintWithoutTrack();
    return;
  }
  RManager *m = RMGR;
  WorldScene *world = m ? m->worldScene : nullptr;
  if (m) m->SetOutputSize(editor.outputWidth, editor.outputHeight);
  if (world && world->GetCameraManager() && !world->GetCameraManager()->viewports.empty()) {
    DViewport *port = world->GetCameraManager()->viewports[0];
    port->SetDirector(editor.director);
    port->rect = QRect(0, 0, editor.outputWidth, editor.outputHeight);
  }
  const EditorView &v = *editor.view;
  DCameraAnimated *camera = editor.camera;
  camera->from = DVector3(v.x, v.y, v.z);
  camera->to = DVector3(0, 0, 0);
  camera->yaw = v.yaw, camera->pitch = v.pitch, camera->roll = v.roll;
  camera->fov = v.fov;
  camera->method = DCamera::METHOD_YPR;
  if (m && m->GetTrack() && m->sun && world) {
    if (WorldSun *sun = world->GetSun()) {
      DVector3 d = m->sun->GetDirection();
      d.Normalize();
      sun->direction[0] = d.x, sun->direction[1] = d.y, sun->direction[2] = d.z;
    }
    world->GetCamera()->CopyFrom(*camera);
  }
  if (!editor.trackReady || !m || !m->scene) {
    PaintWithoutTrack();
    return;
  }
  m->scene->ClearBuffers();
  m->scene->Paint();
  PaintHUD(0);
  PaintPanels();
  SwapShell();
}

void SwapShell() {
  if (app && app->GetShell()) app->GetShell()->Swap();
}

void SetProjection(int width, int height, float fov) {
  // The far plane is read once, on the first call.
  float &visibility = editor.farPlane;
  if (visibility < 0)
    visibility = RMGR && RMGR->info ? RMGR->info->GetFloat("gfx.visibility", 300) : 300;
  GLdouble projection[16];
  glMatrixMode(GL_PROJECTION);
  glLoadIdentity();
  gluPerspective(fov, height ? double(width) / double(height) : 1.0, 1.0, visibility);
  glGetDoublev(GL_PROJECTION_MATRIX, projection);
  glMatrixMode(GL_MODELVIEW);
  glLoadIdentity();
}
