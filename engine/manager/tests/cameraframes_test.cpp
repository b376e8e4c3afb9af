// A car camera in the engine's own frames: the sample coupe stands on the
// oval's grid, its director drives the world scene's first frameport, and
// the chase view's springs step in the 1 ms steps (the scene graph's update)
// while each 10 ms frame updates the view. With physics.async the steps run
// on the "Physics" thread as the frames update the view.
#include "engine/car/rbody.h"
#include "engine/car/rcamera.h"
#include "engine/car/rcar.h"
#include "engine/core/rsmd.h"
#include "engine/core/rscopedview.h"
#include "engine/core/rtime.h"
#include "engine/manager/rphysics.h"
#include "engine/manager/rscene.h"
#include "engine/manager/tests/managertest.h"
#include "engine/testing/rpassingviews.h"
#include "engine/track/rtrack.h"
#include "kzm/camera/dcameramanager.h"
#include "kzm/camera/ddirector.h"
#include "vendax/core/qsleep.h"
#include "world/scene/worldscene.h"

#include <string>

namespace {

using mtest::EngineManagerTest;

class CameraFramesTest : public EngineManagerTest, public ::testing::WithParamInterface<bool> {};

TEST_P(CameraFramesTest, TheChaseViewSettlesBehindTheCarThroughTheFrames) {
  if (IsSkipped()) return;
  const bool async = GetParam();
  host_->WriteSettings(std::string("limits.max_sim_time_per_frame=200\n") +
                       (async ? "physics.async=1\n" : ""));
  ASSERT_TRUE(host_->Start());
  RManager *m = host_->GetManager();
  ASSERT_TRUE(m->LoadTrack("oval", nullptr));
  RCar *car = new RCar("coupe", 0);
  ASSERT_TRUE(car->Load());
  ASSERT_TRUE(m->scene->AddCar(car));
  car->WarpToGridOrPit(0, 0);
  class CarCameraScene : public RPassingSceneView {
  public:
    int CamMode() override { return 0; }
  } carCamera;
  RScopedView<RSceneView> inCarCamera(&carCamera);

  DCameraManager *ports = m->worldScene->GetCameraManager();
  ASSERT_FALSE(ports->viewports.empty());
  ports->viewports[0]->SetDirector(car->director);
  car->director->SelectCamera(car->rail, 1);
  RCamera *chase = car->camera[1];
  ASSERT_EQ(car->director->curCamera, chase->GetAdapter());
  chase->ResetSprings();
  chase->shotTime = 0;

  const int start = RCTX->time->GetSimTime();
  if (async) {
    ASSERT_TRUE(m->physics->IsAsync());
    m->physics->Start();
  } else {
    m->Pause(false);
  }
  for (int frame = 0; frame < 200; frame++) {
    host_->RunFor(10);
    ASSERT_TRUE(m->worldScene->UpdateCameraManager());
  }
  if (async) {
    // The thread catches up with the clock in its own time: on a busy
    // machine, or under a sanitizer, that is many seconds.
    for (int i = 0; i < 60000 && RCTX->time->GetSimTime() - start < 1990; i++) QSleep(1);
    m->physics->Stop();
  } else {
    m->Pause(true);
  }
  const int stepped = RCTX->time->GetSimTime() - start;
  EXPECT_GE(stepped, 1900);
  // The camera stepped once a step: 1 ms of shot each.
  EXPECT_NEAR(chase->shotTime, float(stepped) / 1000, 0.05f);
  chase->GetAdapter()->UpdatePosition();
  DVector3 eye;
  car->body->rotation.Transform(chase->offset - car->cg, eye);
  eye += car->body->position;
  EXPECT_LT(chase->GetAdapter()->from.DistanceTo(eye), 0.05f)
      << "settled on its place behind the car";
  EXPECT_GT(chase->GetAdapter()->from.DistanceTo(car->body->position), 5);
}

INSTANTIATE_TEST_SUITE_P(Threads, CameraFramesTest, ::testing::Values(false, true),
                         [](const ::testing::TestParamInfo<bool> &info) {
                           return std::string(info.param ? "PhysicsThread" : "InTheFrame");
                         });

} // namespace
