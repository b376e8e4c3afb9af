// The scene's own cameras with the sample coupe on the sample oval: the
// helicopter hanging back above the focus car, and the TV director cutting
// between its eight director cameras, stepped 1 ms at a time with 10 ms
// frames. The random source is seeded, so the cuts repeat.
#include "engine/car/rbody.h"
#include "engine/car/rcar.h"
#include "engine/car/rtelemetry.h"
#include "engine/car/rwheel.h"
#include "engine/core/rflags.h"
#include "engine/core/rsmd.h"
#include "engine/manager/rdirectorcamera.h"
#include "engine/manager/rscene.h"
#include "engine/manager/tests/managertest.h"
#include "engine/track/ai/rrobot.h"
#include "engine/track/rtrack.h"
#include "kzm/camera/ddirector.h"
#include "kzm/camera/drail.h"
#include "vendax/core/qrandom.h"

#include <cmath>
#include <string>
#include <vector>

namespace {

using mtest::EngineManagerTest;
using mtest::Problems;

class DirectorCameraTest : public EngineManagerTest {
protected:
  void SetUp() override {
    EngineManagerTest::SetUp();
    if (IsSkipped()) return;
    host_->WriteSettings(settings_);
    ASSERT_TRUE(host_->Start());
    m_ = host_->GetManager();
    scene_ = m_->scene;
    ASSERT_TRUE(m_->LoadTrack("oval", nullptr));
    car_ = new RCar("coupe", 0);
    ASSERT_TRUE(car_->Load());
    ASSERT_TRUE(scene_->AddCar(car_));
    ASSERT_EQ(scene_->GetFocusCar(), car_);
    RCTX->race.state = RRACE_RUNNING;
  }

  // The car on the middle of the road at a lap distance, moving along it,
  // its front wheel on the ground.
  void PutOnLap(float distance, float speed) {
    DVector3 p, back;
    ASSERT_TRUE(m_->GetTrack()->GetSplinePosition(distance, &p, &back, 0.5f));
    DVector3 dir = p - back;
    dir.Normalize();
    car_->SetPosition(p + DVector3(0, 0.5f, 0));
    car_->SetVelocity(dir * speed);
    car_->telemetry->longDistanceLap = distance;
    car_->telemetry->lateral = 0.5f;
    car_->wheel[0]->contactFlags = RWheel::CONTACT;
  }

  // ms of the TV director as the scene graph runs it: the director and its
  // camera step every ms, the camera's view is updated every 10 ms frame;
  // the car drives round at speed. Each cut as (variation, ms).
  std::vector<std::pair<int, int>> Film(int ms, float speed) {
    std::vector<std::pair<int, int>> cuts;
    DDirector *director = scene_->tvDirector;
    director->curRail = nullptr;
    director->curCamera = nullptr;
    for (RDirectorCamera *d : scene_->directorCam) d->GetAdapter()->shaker = PRandomShaker();
    DCamera *last = nullptr;
    for (int t = 0; t < ms; t++) {
      PutOnLap(fmodf(100 + speed * float(t) / 1000, m_->GetTrack()->GetTrackLength()), speed);
      director->Step(0.001f);
      if (director->curCamera != last) {
        last = director->curCamera;
        cuts.push_back({Variation(last), t});
      }
      last->Step(0.001f);
      if (t % 10 == 9) last->UpdatePosition();
    }
    return cuts;
  }
  int Variation(DCamera *c) const {
    for (RDirectorCamera *d : scene_->directorCam)
      if (d->GetAdapter() == c) return d->variation;
    return -1;
  }

  std::string settings_ = "limits.max_sim_time_per_frame=200\nhelicopter.height=8\n";
  RManager *m_ = nullptr;
  RScene *scene_ = nullptr;
  RCar *car_ = nullptr;
};

TEST_F(DirectorCameraTest, TheSceneMakesItsHelicopterAndEightDirectorCameras) {
  ASSERT_NE(scene_->tvRail, nullptr);
  ASSERT_EQ(scene_->tvRail->GetCount(), RScene::TV_CAMERAS);
  ASSERT_EQ(scene_->tvDirector->rails.size(), 1u);
  for (int i = 0; i < RScene::TV_CAMERAS; i++) {
    RDirectorCamera *cam = scene_->directorCam[i];
    EXPECT_EQ(cam->variation, i);
    EXPECT_EQ(scene_->tvRail->GetCamera(i), cam->GetAdapter());
    EXPECT_EQ(cam->springCamera, 1);
    EXPECT_EQ(cam->GetAdapter()->focus, 1);
    for (RSMD *s : {cam->springEye, cam->springTarget}) {
      EXPECT_GE(s->k, 150);
      EXPECT_LT(s->k, 230);
      EXPECT_FLOAT_EQ(s->damping, 20);
      EXPECT_FLOAT_EQ(s->maxDistance, 0) << "the springs sit on their points";
    }
    EXPECT_EQ(cam->IsChaseVariation(), i <= 4);
  }
  ASSERT_NE(scene_->heliRail, nullptr);
  EXPECT_EQ(scene_->heliRail->GetCamera(0), scene_->heliCamera);
  EXPECT_EQ(scene_->heliDirector->rails.size(), 1u);
  EXPECT_FLOAT_EQ(scene_->heliHeight, 8);
  EXPECT_FLOAT_EQ(scene_->heliSpring->position.y, 8);
  EXPECT_TRUE(scene_->heliSpring->IsOff()) << "helicopter.k 0: the eye sits on its place";
}

TEST_F(DirectorCameraTest, TheHelicopterHangsFiveMetresBackAboveTheCar) {
  PutOnLap(300, 25);
  scene_->heliCamera->UpdatePosition();
  const DVector3 P = car_->body->position;
  DVector3 forward;
  car_->body->rotation.Transform(DVector3(0, 0, 1), forward);
  const DVector3 want = P + DVector3(0, 8, 0) - forward * 5;
  EXPECT_LT(scene_->heliCamera->from.DistanceTo(want), 1e-4f);
  EXPECT_TRUE(scene_->heliCamera->to == P);
  EXPECT_EQ(scene_->heliCamera->method, DCamera::METHOD_LOOKAT);
  // On a spring it trails the car and catches up.
  scene_->heliSpring->k = 20;
  scene_->heliSpring->damping = 9;
  scene_->heliSpring->mass = 1;
  scene_->heliSpring->maxDistance = 30;
  // Straight ahead at 25 m/s.
  float gap = 0;
  car_->SetVelocity(forward * 25);
  for (int t = 0; t < 3000; t++) {
    car_->SetPosition(P + forward * (25 * float(t + 1) / 1000));
    scene_->heliCamera->Step(0.001f);
    if (t % 10 == 9) scene_->heliCamera->UpdatePosition();
    if (t == 99)
      gap = scene_->heliCamera->from.DistanceTo(car_->body->position + DVector3(0, 8, 0) -
                                                forward * 5);
  }
  EXPECT_GT(gap, 0.5f) << "trailing at first";
  EXPECT_LT(
      scene_->heliCamera->from.DistanceTo(car_->body->position + DVector3(0, 8, 0) - forward * 5),
      0.05f);
}

// With a fixed seed the director's cuts repeat; every camera it picks is one
// of the eight, and no shot outlasts its length. Twenty seconds into the
// session the slow circle (7) is done, and a moving car has no standing
// shot (6).
TEST_F(DirectorCameraTest, TheTVDirectorsCutsRepeatWithTheSeed) {
  const float shotLength[] = {4, 2.5f, 3, 4, 5, 2.5f, 30, 30};
  RCTX->race.sessionTime = 20000;
  QRandomSeed(7);
  const auto cuts = Film(60000, 30);
  QRandomSeed(7);
  EXPECT_EQ(Film(60000, 30), cuts);
  ASSERT_GT(cuts.size(), 10u);
  std::vector<int> seen(8, 0);
  for (size_t i = 0; i < cuts.size(); i++) {
    const int v = cuts[i].first;
    ASSERT_GE(v, 0);
    ASSERT_LT(v, 8);
    seen[size_t(v)]++;
    if (i + 1 < cuts.size()) {
      EXPECT_LE(cuts[i + 1].second - cuts[i].second, int(shotLength[v] * 1000) + 2)
          << "variation " << v;
    }
  }
  for (int v = 0; v < 8; v++) {
    if (v >= 6) {
      EXPECT_EQ(seen[size_t(v)], 0);
    } else {
      EXPECT_GT(seen[size_t(v)], 0) << v;
    }
  }
  QRandomSeed(8);
  EXPECT_NE(Film(60000, 30), cuts);
}

TEST_F(DirectorCameraTest, BeforeTheRaceOnlyTheSlowCircleKeepsItsShot) {
  RCTX->race.state = RRACE_START_LIGHTS;
  QRandomSeed(3);
  const auto cuts = Film(20000, 20);
  ASSERT_FALSE(cuts.empty());
  EXPECT_EQ(cuts.back().first, 7);
  // It lands on 7 at once and keeps it for its 30 s.
  EXPECT_EQ(cuts.size(), 1u);
}

TEST_F(DirectorCameraTest, AStandingCarKeepsTheStandingShotUntilItMoves) {
  QRandomSeed(5);
  const auto standing = Film(5000, 0);
  ASSERT_FALSE(standing.empty());
  EXPECT_EQ(standing.back().first, 6);
  EXPECT_EQ(standing.size(), 1u);
  // Moving faster than 1 m/s it gives up its shot at the next step.
  PutOnLap(100, 2);
  scene_->tvDirector->Step(0.001f);
  EXPECT_NE(Variation(scene_->tvDirector->curCamera), 6);
}

// Switching with camera.auto_switch_director_track_cam in a running race
// hands about one switch in eight (2000 / 16384) to the track cameras,
// which leaves the shot as it was.
TEST_F(DirectorCameraTest, NowAndThenASwitchGoesToTheTrackCameras) {
  RDirectorCamera *cam = scene_->directorCam[2];
  PutOnLap(100, 20);
  const int n = 4000;
  for (uint32_t flag : {0u, uint32_t(RMF_DIRECTOR_TRACK_CAMS)}) {
    RCTX->flags = (RCTX->flags & ~uint32_t(RMF_DIRECTOR_TRACK_CAMS)) | flag;
    QRandomSeed(11);
    int toTrack = 0;
    for (int i = 0; i < n; i++) {
      cam->shotTime = 1;
      cam->Switch();
      if (cam->shotTime == 1) toTrack++;
    }
    if (flag) {
      EXPECT_GT(toTrack, n * 9 / 100);
      EXPECT_LT(toTrack, n * 16 / 100);
    } else {
      EXPECT_EQ(toTrack, 0);
    }
  }
}

// Variation 0 with bit 0x1 narrows from 40 to 10 degrees as the car passes
// 0 to 66.7 m from the camera's spline place; its eye stands on the road's
// spline, its target is the car raised.
TEST_F(DirectorCameraTest, TheFirstVariationZoomsAsTheCarPasses) {
  RDirectorCamera *cam = scene_->directorCam[0];
  PutOnLap(100, 20);
  cam->Switch();
  cam->randomBits = 0x1; // c = switch distance + 50; right edge; height 0.7
  const float c = cam->switchDistance + 50;
  const struct {
    float x, fov;
  } cases[] = {{c, 40}, {c + 100 / 3.0f, 25}, {c - 100 / 3.0f, 25}, {c + 70, 10}};
  for (const auto &k : cases) {
    PutOnLap(k.x, 20);
    cam->Integrate(0.001f);
    EXPECT_NEAR(cam->fov, k.fov, 1e-3f) << k.x;
  }
  DVector3 spline, back;
  ASSERT_TRUE(m_->GetTrack()->GetSplinePosition(c + 5, &spline, &back, 0.9f));
  EXPECT_LT(cam->eyePoint.DistanceTo(spline + DVector3(0, 0.9f, 0)), 1e-4f);
  EXPECT_LT(cam->targetPoint.DistanceTo(car_->body->position + DVector3(0, 0.7f, 0)), 1e-4f);
  EXPECT_TRUE(cam->springEye->position == cam->eyePoint)
      << "flag 0x400: the springs sit on the points";
}

// The chase shots ride across the road where the car's AI driver drives,
// not where the car happens to be.
TEST_F(DirectorCameraTest, TheChaseShotsRideOnTheAIDriversLine) {
  const RRobot *robot = dynamic_cast<const RRobot *>(car_->robot);
  ASSERT_NE(robot, nullptr);
  RDirectorCamera *cam = scene_->directorCam[1];
  PutOnLap(100, 20);
  const float u = robot->GetUsedU();
  ASSERT_GT(fabsf(u - car_->telemetry->lateral), 0.05f) << "the test must tell the two apart";
  cam->Switch();
  cam->randomBits = 0; // eye 2 f + 2.5 m ahead at the driver's u, 0.4 m up
  cam->Integrate(0.001f);
  const float f = cam->timeCurve.Apply(cam->shotTime) / cam->shotLength;
  DVector3 spline, back;
  ASSERT_TRUE(m_->GetTrack()->GetSplinePosition(100 + 2 * f + 2.5f, &spline, &back, u));
  EXPECT_LT(cam->eyePoint.DistanceTo(spline + DVector3(0, 0.4f, 0)), 0.05f);
}

TEST_F(DirectorCameraTest, TheCirclingVariationsKeepTheirDistanceAndTilt) {
  PutOnLap(200, 20);
  const struct {
    int variation;
    float radius;
    DVector3 up;
  } cases[] = {{5, 5, {0, 1, 0}}, {6, 5, {0, 1, 0}}, {7, 3.5f, {0.1f, 0.9f, 0.1f}}};
  for (const auto &k : cases) {
    RDirectorCamera *cam = scene_->directorCam[k.variation];
    cam->Switch();
    for (int t = 0; t < 1000; t++) cam->Integrate(0.001f);
    const DVector3 d = cam->eyePoint - car_->body->position;
    EXPECT_NEAR(sqrtf(d.x * d.x + d.z * d.z), k.radius, 1e-3f) << k.variation;
    EXPECT_TRUE(cam->targetPoint == cam->switchPosition);
    DVector3 up = k.up;
    up.Normalize();
    EXPECT_LT(cam->GetAdapter()->up.DistanceTo(up), 1e-5f) << k.variation;
    EXPECT_FLOAT_EQ(cam->fov, 50);
  }
}

TEST_F(DirectorCameraTest, AnUnknownVariationWarnsOnceAndARemovedCarIsForgotten) {
  RDirectorCamera *cam = scene_->directorCam[1];
  PutOnLap(100, 20);
  cam->Switch();
  EXPECT_EQ(cam->car, car_);
  cam->Integrate(0.001f);
  const DVector3 eye = cam->eyePoint;
  Problems problems;
  cam->SetVariation(9);
  EXPECT_TRUE(problems.contains("RDirectorCamera:SetVariation(); unsupported variation 9"));
  EXPECT_EQ(cam->variation, 9);
  PutOnLap(150, 20);
  for (int i = 0; i < 100; i++) cam->Integrate(0.001f);
  EXPECT_EQ(problems.count(), 2u) << "once, not every step: " << problems.all();
  EXPECT_TRUE(problems.contains("RDirectorCamera:Integrate(); unsupported variation"));
  EXPECT_TRUE(cam->eyePoint == eye) << "the last points are kept";
  cam->SetVariation(5);
  EXPECT_EQ(problems.count(), 2u);

  ASSERT_TRUE(scene_->RemoveCar(car_));
  EXPECT_EQ(cam->car, nullptr);
  cam->Integrate(0.001f); // no car to film: nothing
}

TEST_F(DirectorCameraTest, TheShakeScalesWithTheSquaredSpeedUpTo14MetresASecond) {
  const struct { float speed, factor; } cases[] = {{0, 0}, {7, 0.25f}, {14, 1}, {30, 1}};
  for (const auto &k : cases) {
    car_->SetVelocity(DVector3(0, 0, k.speed));
    EXPECT_NEAR(vkSpeedFactor(car_), k.factor, 1e-5f) << k.speed;
  }
  EXPECT_FLOAT_EQ(vkSpeedFactor(nullptr), 1);
}

} // namespace
