// The scene's own cameras: the helicopter (camera mode 2) and the TV
// director with its eight director cameras (mode 3), each on its own rail
// under its own director. Which director the view uses is the camera mode's
// business; here they are made, aimed and unmade.
#include "engine/manager/rscene.h"

#include "engine/car/rbody.h"
#include "engine/car/rcar.h"
#include "engine/core/raudioproducer.h"
#include "engine/core/rcontext.h"
#include "engine/core/rsmd.h"
#include "engine/car/rscenelock.h"
#include "engine/core/vkfiles.h"
#include "engine/manager/rdirectorcamera.h"
#include "kzm/camera/ddirector.h"
#include "kzm/camera/drail.h"
#include "vendax/core/qinfo.h"

namespace {

float ReadFloat(const char *key, float def) {
  return RCTX->info ? RCTX->info->GetFloat(key, def) : def;
}

} // namespace

void RScene::CreateCameras() {
  heliHeight = ReadFloat("helicopter.height", 0);
  heliFOV = ReadFloat("helicopter.fov", 0);
  heliSpring = new RSMD(ReadFloat("helicopter.mass", 0), ReadFloat("helicopter.k", 0),
                        ReadFloat("helicopter.damping", 0));
  heliSpring->position.y = heliHeight;
  if (RCTX->audio) {
    heliSound = new RAudioProducer(vkFindDataFile("heli_inside.wav", "data/audio"));
    if (heliSound->GetSample()) {
      heliSound->SetLoop(true);
      heliSound->SetVolume(0);
      heliSound->Play();
    }
  }
  heliCamera = new DCamera_Heli;
  heliRail = new DRail;
  heliRail->AddCamera(heliCamera);
  heliDirector = new DDirector;
  heliDirector->AddRail(heliRail);

  tvDirector = new DDirectorGoodShot;
  tvRail = new DRail;
  for (int i = 0; i < TV_CAMERAS; i++) {
    directorCam[i] = new RDirectorCamera(i);
    tvRail->AddCamera(directorCam[i]->GetAdapter());
  }
  tvDirector->AddRail(tvRail);
}

void RScene::DestroyCameras() {
  delete tvDirector;
  tvDirector = nullptr;
  delete tvRail;
  tvRail = nullptr;
  for (RDirectorCamera *&cam : directorCam) {
    delete cam;
    cam = nullptr;
  }
  delete heliDirector;
  heliDirector = nullptr;
  delete heliRail;
  heliRail = nullptr;
  delete heliCamera;
  heliCamera = nullptr;
  delete heliSound;
  heliSound = nullptr;
  delete heliSpring;
  heliSpring = nullptr;
}

void RScene::ForgetCarInCameras(RCar *car) {
  for (RDirectorCamera *cam : directorCam)
    if (cam) cam->ForgetCar(car);
}

void RScene::UpdateHeliCamera() {
  RCar *car = focusCar;
  if (!car || !car->body || !heliSpring || !heliCamera) return;
  // The spring steps with the scene graph, maybe on the "Physics" thread.
  RSceneLock lock;
  const DVector3 P = car->body->position;
  const float *m = car->body->rotation.m;
  const DVector3 forward(m[2], m[5], m[8]);
  const DVector3 aim = P + DVector3(0, heliHeight, 0) - forward * 5;
  const float pos[3] = {aim.x, aim.y, aim.z};
  const DVector3 &v = car->body->velocity;
  const float vel[3] = {v.x, v.y, v.z};
  heliSpring->SetTarget(pos, vel);
  heliCamera->from = heliSpring->position;
  heliCamera->to = P;
  heliCamera->method = DCamera::METHOD_LOOKAT;
  heliCamera->flags = 0;
}
