// The track cameras at work: the sample coupe is the scene's focus car and is
// carried round the sample oval; the cameras zoom by where it is along their
// line, aim at it through their followers, ride their dolly, follow their
// keyframes, and the live camera is chosen by their radii.
#include "engine/car/rbody.h"
#include "engine/car/rcar.h"
#include "engine/car/rtelemetry.h"
#include "engine/core/rcontext.h"
#include "engine/core/rscopedview.h"
#include "engine/testing/rpassingviews.h"
#include "engine/testing/rproblems.h"
#include "engine/testing/rtesthost.h"
#include "engine/testing/tracktest.h"
#include "engine/track/rtrack.h"
#include "engine/track/rtrackcam.h"
#include "kzm/math/danimatedcamera.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace {

class TrackCamTest : public ttest::ShippedHostTest {
protected:
  TrackCamTest() { applicationKind_ = 0; }
  void SetUp() override {
    ShippedHostTest::SetUp();
    if (IsSkipped() || HasFatalFailure()) return;
    ASSERT_TRUE(RTestHost::LoadTrack("oval"));
    track_ = RTestHost::GetTrack();
  }

  // The sample coupe in the scene: the focus car.
  RCar *AddCoupe() {
    RCar *car = new RCar("coupe", 0);
    EXPECT_TRUE(car->Load());
    EXPECT_TRUE(RTestHost::AddCar(car));
    EXPECT_EQ(RCTX->GetFocusCar(), car);
    return car;
  }
  static void Put(RCar *car, const DVector3 &p, const DVector3 &v = DVector3()) {
    car->SetPosition(p);
    car->SetVelocity(v);
  }
  // The car on the middle of the road at a distance along the lap, moving
  // along it at speed.
  void PutOnLap(RCar *car, float distance, float speed) {
    DVector3 p, back;
    ASSERT_TRUE(track_->GetSplinePosition(distance, &p, &back, 0.5f));
    DVector3 dir = p - back;
    dir.Normalize();
    Put(car, p + DVector3(0, 0.5f, 0), dir * speed);
    car->telemetry->longDistanceLap = distance;
  }

  RTrack *track_ = nullptr;
};

// A camera at the origin whose line runs 10 m along x, radius 10, zooms 20
// close, 40 far and 60 at the edge: the car's place along the line, and the
// zoom each way of zooming gives.
TEST_F(TrackCamTest, TheZoomFollowsTheCarAlongTheLineOrByDistance) {
  RCar *car = AddCoupe();
  RTrackCam cam(track_->GetTrackLength());
  cam.pos.Set(0, 0, 0);
  cam.pos2.Set(10, 0, 0);
  cam.radius = 10;
  cam.zoomClose = 20, cam.zoomFar = 40, cam.zoomEdge = 60;
  const int ALONG = RTrackCam::ZOOM_ALONG_LINE, FIXED = RTrackCam::FIXED_ZOOM;
  const struct {
    int flags;
    DVector3 car;
    float along, zoom;
  } cases[] = {
      {ALONG, {5, 0, 0}, 0.5f, 30}, // halfway to the far zoom
      {ALONG, {5, 0, 7}, 0.5f, 30}, // sideways from the line counts for nothing
      {ALONG, {10, 0, 0}, 1, 40},   // at the radius: the far zoom
      {ALONG, {25, 0, 0}, 1, 40},   // beyond: clamped
      {ALONG, {-10, 0, 0}, -1, 60}, // behind the camera: the edge side
      {ALONG, {-2.5f, 0, 0}, -0.25f, 30},
      {0, {0, 0, 0}, 0, 20},  // by distance: on the camera, the close zoom
      {0, {0, 10, 0}, 0, 60}, // at the radius, the edge zoom
      {0, {6, 0, 8}, 0.6f, 60},
      {0, {0, 0, 5}, 0, 30}, // a quarter of radius squared
      {FIXED | ALONG, {5, 0, 0}, 0.5f, 20},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(std::to_string(c.car.x) + " " + std::to_string(c.car.y) + " " +
                 std::to_string(c.car.z));
    cam.flags = c.flags;
    Put(car, c.car);
    EXPECT_NEAR(cam.GetCarAlongLine(), c.car.x, 1e-4f); // the line runs along x
    cam.UpdateZoom();
    EXPECT_NEAR(cam.positionAlongLine, c.along, 1e-5f);
    EXPECT_NEAR(cam.zoom, c.zoom, 1e-3f);
  }
  // The zoom reaches the 3-D camera as its field of view.
  cam.flags = ALONG;
  Put(car, DVector3(5, 0, 0));
  cam.GetCamera()->UpdatePosition();
  EXPECT_FLOAT_EQ(cam.GetCamera()->fov, 30);
}

TEST_F(TrackCamTest, TheRangeAndFarOutTests) {
  RTrackCam cam;
  cam.pos.Set(0, 0, 0);
  cam.radius = 10;
  // No focus car: never in range, never far out.
  EXPECT_FALSE(cam.IsCarInRange());
  EXPECT_FALSE(cam.IsCarFarOut());
  EXPECT_FLOAT_EQ(cam.GetCarAlongLine(), 0);
  RCar *car = AddCoupe();
  const struct {
    float x;
    bool in, far;
  } cases[] = {
      {9.9f, true, false}, {10, false, false}, {14.2f, false, true}, {14.1f, false, false}};
  for (const auto &c : cases) {
    Put(car, DVector3(c.x, 0, 0));
    EXPECT_EQ(cam.IsCarInRange(), c.in) << c.x;
    EXPECT_EQ(cam.IsCarFarOut(), c.far) << c.x;
  }
  // Far out needs more than 10 m as well.
  cam.radius = 2;
  Put(car, DVector3(9, 0, 0));
  EXPECT_FALSE(cam.IsCarFarOut());
  Put(car, DVector3(10.1f, 0, 0));
  EXPECT_TRUE(cam.IsCarFarOut());
}

TEST_F(TrackCamTest, CamerasAimAtTheCarOrElseAtTheFirstGridPlace) {
  RTrackCam *cam = track_->GetTrackCam(0);
  // Its followers are off as the oval has them: the view sits on its points.
  cam->GetCamera()->UpdatePosition();
  ASSERT_GT(track_->GetGridCount(), 0);
  EXPECT_EQ(cam->GetCamera()->method, DCamera::METHOD_LOOKAT);
  EXPECT_TRUE(cam->GetCamera()->to == track_->GetGridPos(0).from);
  EXPECT_TRUE(cam->GetCamera()->from == cam->pos);
  EXPECT_TRUE(cam->GetCamera()->up == DVector3(0, 1, 0));

  RCar *car = AddCoupe();
  Put(car, DVector3(30, 0.5f, -80));
  cam->GetCamera()->UpdatePosition();
  EXPECT_TRUE(cam->GetCamera()->to == car->body->position);
  EXPECT_TRUE(cam->currentPosition == cam->pos);
}

TEST_F(TrackCamTest, TheFollowersTrailTheCarAtOneMillisecondASteps) {
  RCar *car = AddCoupe();
  auto make = [&] {
    auto cam = std::make_unique<RTrackCam>(track_->GetTrackLength());
    cam->pos.Set(0, 6, -100);
    cam->pos2.Set(40, 6, -100);
    cam->radius = 150;
    cam->zoomClose = cam->zoomFar = cam->zoomEdge = 30;
    cam->target = RSMD(1, 40, 8); // the target follower lags; the eye stays put
    cam->target.maxDistance = 20;
    return cam;
  };
  auto slow = make(), fast = make();
  const DVector3 v(20, 0, 0);
  Put(car, DVector3(-60, 0.5f, -80), v);
  for (RTrackCam *c : {slow.get(), fast.get()}) {
    c->UpdateTarget();
    // On the car, still, as the car sets off.
    const float p[3] = {-60, 0.5f, -80}, zero[3] = {0, 0, 0}, vel[3] = {v.x, v.y, v.z};
    c->target.Reset(p, zero);
    c->target.SetTarget(p, vel);
  }
  // The director hands 16 ms or 1 ms: the followers step 1 ms either way.
  for (int i = 0; i < 300; i++) {
    slow->GetCamera()->Step(0.016f);
    fast->GetCamera()->Step(0.001f);
  }
  EXPECT_TRUE(slow->target.position == fast->target.position);
  // 300 ms of a car doing 20 m/s: the aim has lagged and is catching up.
  const float moved = slow->target.position.x + 60;
  EXPECT_GT(moved, 1);
  EXPECT_LT(moved, 6);
  EXPECT_TRUE(slow->source.position == slow->pos)
      << "an eye follower that is off sits on its target";
}

TEST_F(TrackCamTest, ADollyCameraRidesTowardsItsDollyPlaceAsTheCarPasses) {
  RCar *car = AddCoupe();
  RTrackCam cam(track_->GetTrackLength());
  cam.flags = RTrackCam::ZOOM_ALONG_LINE | RTrackCam::DOLLY;
  cam.pos.Set(0, 6, -100);
  cam.pos2.Set(40, 6, -100);
  cam.posdolly.Set(20, 6, -100);
  cam.radius = 100;
  cam.zoomClose = cam.zoomFar = cam.zoomEdge = 30;
  const struct {
    float carX, dollyX;
  } cases[] = {{-100, 0}, {-50, 5}, {0, 10}, {50, 15}, {100, 20}, {300, 20}};
  for (const auto &c : cases) {
    Put(car, DVector3(c.carX, 0.5f, -80));
    // The ride uses the place along the line of the update before.
    cam.UpdateTarget();
    cam.UpdateTarget();
    EXPECT_NEAR(cam.currentPosition.x, c.dollyX, 1e-4f) << c.carX;
    EXPECT_NEAR(cam.GetCamera()->from.x, c.dollyX, 1e-4f) << c.carX;
  }
}

TEST_F(TrackCamTest, AKeyframedCameraFollowsItsPathByTheCarsLapDistance) {
  RCar *car = AddCoupe();
  RTrackCam cam(track_->GetTrackLength());
  cam.flags = RTrackCam::ZOOM_ALONG_LINE | RTrackCam::DOLLY;
  cam.zoomClose = cam.zoomFar = cam.zoomEdge = 99;
  const float keys[][DAnimatedCamera::KF_SIZE] = {
      // t, x, y, z, yaw, pitch, roll, fov
      {100, 0, 5, -100, 10, -5, 0, 30},
      {300, 200, 5, -100, 50, -5, 0, 50},
  };
  for (const auto &k : keys) cam.GetKeyframes()->SetKeyFrame(k);
  ASSERT_TRUE(cam.HasKeyframes());
  EXPECT_TRUE(cam.IsInDistanceRange(200));
  EXPECT_FALSE(cam.IsInDistanceRange(400));
  const float positionBefore = cam.positionAlongLine;
  PutOnLap(car, 100, 20);
  cam.UpdateTarget();
  DCamera *view = cam.GetCamera();
  EXPECT_EQ(view->method, DCamera::METHOD_YPR);
  EXPECT_NEAR(view->from.x, 0, 1e-3f);
  EXPECT_NEAR(view->yaw, 10, 1e-3f);
  EXPECT_NEAR(view->fov, 30, 1e-3f);
  EXPECT_FLOAT_EQ(cam.zoom, view->fov) << "its keys' field of view, not its zoom keys";
  EXPECT_TRUE(view->to == DVector3(0, 0, 0));
  EXPECT_TRUE(cam.currentPosition == view->from) << "no dolly ride";
  EXPECT_EQ(cam.positionAlongLine, positionBefore);
  // Halfway through the path by lap distance; before its start it holds
  // the first key.
  PutOnLap(car, 200, 20);
  cam.UpdateTarget();
  EXPECT_GT(view->from.x, 50);
  EXPECT_LT(view->from.x, 150);
  EXPECT_GT(view->fov, 30);
  EXPECT_LT(view->fov, 50);
  PutOnLap(car, 50, 20);
  cam.UpdateTarget();
  EXPECT_NEAR(view->from.x, 0, 1e-3f);
}

// Once round the oval and on: the start straight's camera, then the far
// straight's once the car comes into its radius, and back. Between the
// cameras' radii (the turns) the live one stays until the car is far out of
// it. Each camera zooms in as the car passes it.
TEST_F(TrackCamTest, TheLiveCameraIsChosenByRadiusRoundTheOval) {
  RCar *car = AddCoupe();
  ASSERT_EQ(track_->GetTrackCamCount(), 2);
  RTrackCam *cams[2] = {track_->GetTrackCam(0), track_->GetTrackCam(1)};
  const float lap = track_->GetTrackLength();
  int live = 0;
  std::vector<int> order = {0};
  std::vector<float> switchedAt;
  float zoomMin[2] = {999, 999};
  for (float d = 0; d < 2 * lap; d += 2) {
    PutOnLap(car, d - (d >= lap ? lap : 0), 30);
    const int next = RTrackCam::ChooseByRadius(cams, 2, live);
    if (next != live) {
      order.push_back(next);
      switchedAt.push_back(d);
      // A camera is left only for one that has the car, or when the car is
      // far out of it.
      EXPECT_TRUE(cams[next]->IsCarInRange() || cams[live]->IsCarFarOut()) << d;
      EXPECT_FALSE(cams[live]->IsCarInRange()) << d;
      live = next;
    }
    // While a camera has the car it stays live.
    for (int i = 0; i < 2; i++) {
      if (cams[i]->IsCarInRange()) {
        EXPECT_EQ(live, i) << d;
      }
    }
    cams[live]->GetCamera()->UpdatePosition();
    EXPECT_TRUE(cams[live]->GetCamera()->to == car->body->position);
    zoomMin[live] = std::min(zoomMin[live], cams[live]->zoom);
    EXPECT_GE(cams[live]->zoom, cams[live]->zoomClose - 1e-3f);
    EXPECT_LE(cams[live]->zoom, cams[live]->zoomEdge + 1e-3f);
  }
  EXPECT_EQ(order, (std::vector<int>{0, 1, 0, 1, 0}));
  // Twice a lap, half a lap apart.
  ASSERT_EQ(switchedAt.size(), 4u);
  EXPECT_NEAR(switchedAt[2] - switchedAt[0], lap, 4);
  EXPECT_NEAR(switchedAt[1] - switchedAt[0], lap / 2, 60);
  // Passing along each camera's line the zoom closes in to near the close zoom.
  EXPECT_LT(zoomMin[0], 22);
  EXPECT_LT(zoomMin[1], 22);
}

// Cameras in their order along x (0, 100, 200; radius 60, overlapping
// between 40 and 60 from each): which one is live next.
TEST_F(TrackCamTest, TheChoiceByRadiusPrefersTheNextCameraAndKeepsThroughGaps) {
  RCar *car = AddCoupe();
  std::vector<std::unique_ptr<RTrackCam>> owned;
  RTrackCam *cams[3];
  for (int i = 0; i < 3; i++) {
    owned.push_back(std::make_unique<RTrackCam>());
    cams[i] = owned.back().get();
    cams[i]->pos.Set(100.0f * float(i), 0, 0);
    cams[i]->radius = 60;
  }
  const struct {
    int count, current;
    DVector3 car;
    int live;
  } cases[] = {
      {3, 0, {10, 0, 0}, 0},  // only the live one has it
      {3, 0, {50, 0, 0}, 1},  // the next one has it too: on to the next
      {3, 1, {50, 0, 0}, 1},  // the previous one has it too: stay
      {3, 1, {-10, 0, 0}, 0}, // lost, and the previous one has it
      {3, 2, {-50, 0, 0}, 0}, // the next one wraps round
      {3, 0, {0, 0, 70}, 0},  // in no radius, not far out: stay
      {3, 0, {400, 0, 0}, 2}, // far out of all: the nearest
      {3, 0, {900, 0, 0}, 0}, // none near enough to count: stay
      {2, 0, {50, 0, 0}, 0},  // two cameras, both have it: stay, not take turns
      {2, 1, {50, 0, 0}, 1},  {2, 0, {70, 0, 0}, 1}, // lost, and the other has it
  };
  for (const auto &c : cases) {
    Put(car, c.car);
    EXPECT_EQ(RTrackCam::ChooseByRadius(cams, c.count, c.current), c.live)
        << c.count << " cameras, live " << c.current << ", car at " << c.car.x << " " << c.car.z;
  }
}

TEST_F(TrackCamTest, TheTrackDirectorHandsItsStepToTheSceneInTrackModes) {
  class CountingScene : public RPassingSceneView {
  public:
    int CamMode() override { return mode; }
    void DetectTrackCamera() override { detections++; }
    int mode = 0, detections = 0;
  } scene;
  RScopedView<RSceneView> counting(&scene);
  for (int mode = 0; mode <= 4; mode++) {
    scene.mode = mode;
    track_->GetDirector()->Step(0.001f);
  }
  EXPECT_EQ(scene.detections, 2) << "modes 1 and 4";
}

} // namespace
