// The car cameras: what a car's camera keys make of its ten views, and where
// the sample coupe's cockpit, chase and wheel views sit as the car moves,
// stepped with the manual clock's 1 ms steps and 10 ms frames.
#include "looks.h"

#include "engine/car/rbody.h"
#include "engine/car/rcamera.h"
#include "engine/car/rmodel.h"
#include "engine/core/rflags.h"
#include "engine/core/rsmd.h"
#include "engine/testing/rproblems.h"
#include "kzm/camera/dcameramanager.h"
#include "kzm/camera/ddirector.h"
#include "kzm/camera/drail.h"
#include "kzm/math/dquaternion.h"
#include "world/scene/worldscene.h"
#include "world/scene/worldtransformationnode.h"

#include <algorithm>
#include <cmath>

namespace {

constexpr float DEG = 57.29578f;

void ExpectNear(const DVector3 &a, const DVector3 &b, float tolerance, const char *what) {
  EXPECT_NEAR(a.x, b.x, tolerance) << what;
  EXPECT_NEAR(a.y, b.y, tolerance) << what;
  EXPECT_NEAR(a.z, b.z, tolerance) << what;
}

// A point of the car's frame in the world.
DVector3 InWorld(RCar *car, const DVector3 &local) {
  DVector3 out;
  car->body->rotation.Transform(local, out);
  return car->body->position + out;
}

class CameraTest : public LooksTest {
protected:
  // The car at p, turned by heading degrees about the vertical, moving at v;
  // its models placed there as a frame does.
  static void Place(RCar *car, const DVector3 &p, float heading, const DVector3 &v) {
    DQuaternion q;
    q.FromAxisAngle(DVector3(0, 1, 0), heading / DEG);
    car->SetRotation(q);
    car->SetPosition(p);
    car->SetVelocity(v);
    car->UpdateGraphics();
  }
  RCar *Coupe() {
    RCar *car = new RCar("coupe", 0);
    cars.push_back(car);
    EXPECT_TRUE(car->Load());
    return car;
  }
};

TEST_F(CameraTest, ACarWithoutCameraKeysHasTenDefaultViewsOnItsRail) {
  RCar *car = LoadCar("plain", "");
  ASSERT_NE(car->rail, nullptr);
  ASSERT_EQ(car->rail->GetCount(), RCamera::CAMERAS_PER_CAR);
  EXPECT_EQ(car->director->curCamera, car->camera[0]->GetAdapter());
  for (int i = 0; i < RCar::MAX_CAMERAS; i++) {
    SCOPED_TRACE(i);
    const RCamera *cam = car->camera[i];
    EXPECT_EQ(cam->number, i);
    EXPECT_EQ(cam->car, car);
    EXPECT_EQ(car->rail->GetCamera(i), cam->GetAdapter());
    EXPECT_EQ(cam->GetAdapter()->camera, cam);
    EXPECT_EQ(cam->springCamera, 0);
    ExpectNear(cam->offset, DVector3(0, -1, -5), 1e-6f, "eye");
    // One metre from the eye towards the car's origin.
    ExpectNear(cam->target, DVector3(0, -1 + 1 / sqrtf(26), -5 + 5 / sqrtf(26)), 1e-5f, "target");
    EXPECT_FLOAT_EQ(cam->fov, 60);
    EXPECT_EQ(cam->flags, 0u);
    EXPECT_EQ(cam->GetAdapter()->sm_profile, 0);
    EXPECT_EQ(cam->GetAdapter()->focus, 1);
  }
}

TEST_F(CameraTest, KeysSetFlagsProfilesAndSprings) {
  RProblems problems;
  RCar *car = LoadCar(
      "keyed", "camera0\n{\n  model=1\n  name=inside\n}\n"
               "camera1\n{\n  model=2\n  wheels=0\n}\n"
               "camera2\n{\n  model=3\n  follow\n  {\n    yaw=1\n    pitch=1\n    roll=1\n"
               "    velocity=1\n  }\n}\n"
               "camera3\n{\n  model=1\n  sm_profile=2\n  focus=1\n}\n"
               "camera4\n{\n  src\n  {\n    k=50\n    mass=0\n  }\n  dst\n  {\n    k=30\n  }\n}\n");
  const struct {
    uint32_t flags;
    int profile, focus, spring;
    const char *name;
  } want[] = {
      {RCamera::MODEL_INCAR, 1, 0, 0, "inside"},
      {RCamera::MODEL_NONE | RCamera::NO_WHEELS, 1, 0, 0, ""},
      {RCamera::FOLLOW_YAW | RCamera::FOLLOW_PITCH | RCamera::FOLLOW_ROLL |
           RCamera::FOLLOW_VELOCITY,
       0, 1, 0, ""},
      {RCamera::MODEL_INCAR, 2, 1, 0, ""},
      {0, 0, 1, 1, ""},
  };
  for (int i = 0; i < int(std::size(want)); i++) {
    SCOPED_TRACE(i);
    const RCamera *cam = car->camera[i];
    EXPECT_EQ(cam->flags, want[i].flags);
    EXPECT_EQ(cam->GetAdapter()->sm_profile, want[i].profile);
    EXPECT_EQ(cam->GetAdapter()->focus, want[i].focus);
    EXPECT_EQ(cam->springCamera, want[i].spring);
    EXPECT_STREQ(cam->name.GetCString(), want[i].name);
  }
  EXPECT_TRUE(problems.contains("RCamera:Load(); model 3 is unknown"));
  // The eye's spring as loaded, its mass corrected; the target's with the
  // loader's defaults beside its k.
  EXPECT_FLOAT_EQ(car->camera[4]->springEye->k, 50);
  EXPECT_FLOAT_EQ(car->camera[4]->springEye->mass, 1);
  EXPECT_TRUE(
      problems.contains("RSMD: mass can't be close to 0; boosted to 1 kg (camera4.src.mass)"));
  EXPECT_FLOAT_EQ(car->camera[4]->springTarget->k, 30);
  EXPECT_FLOAT_EQ(car->camera[4]->springTarget->damping, 10);
  // A load starts from no flags: a reload without the keys clears them.
  car->camera[1]->Load(Ini("empty.ini", ""));
  EXPECT_EQ(car->camera[1]->flags, 0u);
}

TEST_F(CameraTest, AnEyeOnItsTargetWarnsAndLooksStraightUp) {
  RProblems problems;
  RCar *car = LoadCar("blind", "camera6\n{\n  offset\n  {\n    x=1\n    y=2\n    z=3\n  }\n"
                               "  offset_to\n  {\n    x=1\n    y=2\n    z=3\n  }\n}\n");
  EXPECT_TRUE(
      problems.contains("RCamera: camera6's offset and offset_to are too close - move them apart"));
  ExpectNear(car->camera[6]->target, DVector3(1, 3, 3), 1e-6f, "target");
}

TEST_F(CameraTest, TheMonitorControllersProjectionWins) {
  static float monitorFov;
  monitorFov = 45;
  class MonitorScene : public LooksScene {
  public:
    bool MonitorProjection(float *down, float *up, float *fov) override {
      if (monitorFov > 0) *down = 0.1f, *up = 0.9f;
      *fov = monitorFov;
      return true;
    }
  } scene;
  RScopedView<RSceneView> monitored(&scene);
  RCar *car = LoadCar("monitored", "camera0\n{\n  fov=70\n}\ncamera1\n{\n  project_down=0.3\n}\n");
  EXPECT_FLOAT_EQ(car->camera[0]->fov, 45);
  EXPECT_FLOAT_EQ(car->camera[0]->projectDown, 0.1f);
  EXPECT_FLOAT_EQ(car->camera[0]->projectUp, 0.9f);
  EXPECT_FLOAT_EQ(car->camera[1]->projectDown, 0.3f);
  // A monitor without a field of view leaves the cameras theirs.
  monitorFov = 0;
  car->camera[0]->Load(car->carIni);
  EXPECT_FLOAT_EQ(car->camera[0]->fov, 70);
}

// The cockpit and the wheel view are fixed: they turn with the car and sit
// at their target's place in its frame (the view subtracts it after
// turning). With the centre of gravity left where the car file puts it the
// car is drawn at its body.
class FixedCameraTest : public CameraTest {
protected:
  std::string MoreSettings() override { return "dbg_car.move_cg=0\n"; }
};

TEST_F(FixedCameraTest, TheCoupesFixedViewsRideInTheCar) {
  RCar *car = Coupe();
  const struct {
    int camera;
    const char *name;
    uint32_t flags;
    DVector3 eye; // in the car's frame
  } views[] = {
      {0, "cockpit",
       RCamera::MODEL_INCAR | RCamera::FOLLOW_YAW | RCamera::FOLLOW_PITCH | RCamera::FOLLOW_ROLL,
       DVector3(0.35f, 0.85f, -0.2f)},
      {2, "wheel", RCamera::FOLLOW_YAW | RCamera::FOLLOW_PITCH | RCamera::FOLLOW_ROLL,
       DVector3(0.95f, 0.35f, -0.6f)},
  };
  for (float heading : {0.0f, 30.0f, -120.0f}) {
    Place(car, DVector3(10, 0.5f, -80), heading, DVector3());
    for (const auto &v : views) {
      SCOPED_TRACE(std::string(v.name) + " at heading " + std::to_string(heading));
      RCamera *cam = car->camera[v.camera];
      EXPECT_STREQ(cam->name.GetCString(), v.name);
      EXPECT_EQ(cam->flags, v.flags);
      cam->GetAdapter()->UpdatePosition();
      DCamera_RCamera *view = cam->GetAdapter();
      EXPECT_EQ(view->method, DCamera::METHOD_YPR);
      const float *drawn = car->body->modelBody->transformNode->local.m;
      ExpectNear(view->from, DVector3(drawn[12], drawn[13], drawn[14]), 1e-5f,
                 "from: where the car is drawn");
      ExpectNear(view->to, cam->target, 1e-6f, "to: the target");
      EXPECT_NEAR(view->yaw, 180 - heading, 1e-3f);
      EXPECT_NEAR(view->pitch, 0, 1e-3f);
      EXPECT_NEAR(view->roll, 0, 1e-3f);
      DVector3 eye;
      view->GetFrom(eye);
      ExpectNear(eye, InWorld(car, v.eye), 1e-4f, "eye");
      EXPECT_FLOAT_EQ(view->fov, cam->fov);
      EXPECT_FLOAT_EQ(view->aspect, 1); // the shipped render and pixel aspects
    }
  }
  // Nose up 10 degrees: a camera that follows the pitch takes it away.
  DQuaternion q;
  q.FromAxisAngle(DVector3(1, 0, 0), -10 / DEG);
  car->SetRotation(q);
  car->camera[0]->GetAdapter()->UpdatePosition();
  EXPECT_NEAR(car->camera[0]->GetAdapter()->pitch, -asinf(car->body->rotation.m[5]) * DEG, 1e-3f);
  EXPECT_NEAR(std::fabs(car->camera[0]->GetAdapter()->pitch), 10, 1e-2f);
  // Scripts turn a view by its adjustments, at their rates per second.
  RCamera *cockpit = car->camera[0];
  Place(car, DVector3(0, 0.5f, 0), 0, DVector3());
  cockpit->adjustRate[RCamera::ADJ_YAW] = 10;
  cockpit->adjust[RCamera::ADJ_PITCH] = -5;
  for (int i = 0; i < 500; i++) cockpit->GetAdapter()->Step(0.001f);
  EXPECT_NEAR(cockpit->shotTime, 0.5f, 1e-4f);
  EXPECT_NEAR(cockpit->adjust[RCamera::ADJ_YAW], 5, 1e-3f);
  cockpit->GetAdapter()->UpdatePosition();
  EXPECT_NEAR(cockpit->GetAdapter()->yaw, 185, 1e-2f);
  EXPECT_NEAR(cockpit->GetAdapter()->pitch, -5, 1e-3f);
}

// With dbg_car.move_cg (on as shipped) the car's models carry its centre of
// gravity; a fixed view takes it out of both of its points.
TEST_F(CameraTest, AFixedViewTakesTheMovedCentreOfGravityOut) {
  ASSERT_TRUE(RCTX->debugSwitches2 & RDBG2_MOVE_CG);
  RCar *car = Coupe();
  EXPECT_FALSE(car->cgShift.IsZero());
  Place(car, DVector3(10, 0.5f, -80), 30, DVector3());
  RCamera *cockpit = car->camera[0];
  cockpit->GetAdapter()->UpdatePosition();
  DVector3 shift;
  car->ConvertBodyToWorldDir(car->cgShift, shift);
  ExpectNear(cockpit->GetAdapter()->from, car->body->position - shift, 1e-5f, "from");
  ExpectNear(cockpit->GetAdapter()->to, cockpit->target - shift, 1e-5f, "to");
}

// A reload makes the car's cameras and director anew: the frameport that
// showed the old director gives it up, and in car mode the scene sets the
// mode again so the new one takes the view.
TEST_F(CameraTest, AReloadedCarGivesUpItsViewAndTakesItAgainInCarMode) {
  RCar *car = Coupe();
  DCameraManager *ports = RCTX->scene->GetCameraManager();
  ASSERT_FALSE(ports->viewports.empty());
  static std::vector<int> modesSet;
  modesSet.clear();
  class ModeScene : public LooksScene {
  public:
    void SetCamMode(int mode, int returnMode, float shotLength) override {
      EXPECT_EQ(returnMode, -1);
      EXPECT_EQ(shotLength, 0);
      modesSet.push_back(mode);
    }
  } scene;
  RScopedView<RSceneView> recording(&scene);
  for (int mode : {0, 1}) {
    SCOPED_TRACE(mode);
    camMode = mode;
    modesSet.clear();
    ports->viewports[0]->SetDirector(car->director);
    car->Reload(nullptr);
    EXPECT_EQ(ports->viewports[0]->director, nullptr);
    EXPECT_EQ(modesSet, mode == 0 ? std::vector<int>{0} : std::vector<int>{});
    ASSERT_NE(car->director, nullptr);
    EXPECT_EQ(car->director->curCamera, car->camera[0]->GetAdapter());
  }
  // A car deleted while a frameport shows it leaves none behind either.
  ports->viewports[0]->SetDirector(car->director);
  cars.erase(std::find(cars.begin(), cars.end(), car));
  delete car;
  EXPECT_EQ(ports->viewports[0]->director, nullptr);
}

// The chase view rides on a spring 6 m behind and 1.8 m above the car: it
// starts on the car, closes in on its place, and keeps it at speed.
TEST_F(CameraTest, TheCoupesChaseViewFollowsOnItsSpring) {
  RCar *car = Coupe();
  RCamera *chase = car->camera[1];
  EXPECT_STREQ(chase->name.GetCString(), "chase");
  ASSERT_EQ(chase->springCamera, 1);
  camMode = 0;
  const float heading = 60;
  const DVector3 start(0, 0.5f, -80);
  DVector3 forward;
  DQuaternion q;
  q.FromAxisAngle(DVector3(0, 1, 0), heading / DEG);
  DMatrix3 r;
  r.FromQuaternion(q);
  r.Transform(DVector3(0, 0, 1), forward);
  const DVector3 velocity = forward * 20;
  Place(car, start, heading, velocity);
  chase->ResetSprings();
  ExpectNear(chase->springEye->position, car->body->position, 1e-5f, "a switch starts on the car");

  // The springs' places: the camera's points less the centre of gravity.
  const DVector3 eyeInCar = chase->offset - car->cg, targetInCar = chase->target - car->cg;
  float firstGap = -1;
  for (int ms = 1; ms <= 3000; ms++) {
    if (ms % 10 == 0) {
      Place(car, start + velocity * (float(ms) / 1000), heading, velocity);
      chase->GetAdapter()->UpdatePosition();
      if (firstGap < 0) firstGap = chase->GetAdapter()->from.DistanceTo(InWorld(car, eyeInCar));
    }
    chase->GetAdapter()->Step(0.001f);
  }
  chase->GetAdapter()->UpdatePosition();
  DCamera_RCamera *view = chase->GetAdapter();
  EXPECT_EQ(view->method, DCamera::METHOD_LOOKAT);
  EXPECT_GT(firstGap, 1) << "the eye trails at first";
  ExpectNear(view->from, InWorld(car, eyeInCar), 0.05f, "eye: on its place behind the car");
  ExpectNear(view->to, InWorld(car, targetInCar), 1e-4f, "target: its spring is off");
  // Behind and above the moving car, looking at it the right way up.
  EXPECT_LT((view->from - car->body->position).Dot(forward), -5);
  EXPECT_GT(view->from.y, car->body->position.y + 1);
  EXPECT_GT(view->up.y, 0);

  // Seen in another camera mode the springs keep their targets.
  camMode = 1;
  const DVector3 before = chase->springEye->target.position;
  Place(car, start, heading, velocity);
  chase->GetAdapter()->UpdatePosition();
  ExpectNear(chase->springEye->target.position, before, 1e-6f, "eye target outside mode 0");
  ExpectNear(view->from, chase->springEye->position, 1e-6f, "eye still from the spring");
}

} // namespace
