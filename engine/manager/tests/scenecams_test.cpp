// The scene's camera modes on the oval through the headless host: the
// fallbacks of SetCamMode and SelectCamera (car mode without cars, an
// unknown mode, indices clamped per mode, the index each mode keeps), the
// mode cycle, the TV director's draw under a fixed seed, the focus
// operations, and the track camera the focus car's position picks.
#include "engine/car/rbody.h"
#include "engine/car/rcamera.h"
#include "engine/car/rcar.h"
#include "engine/core/rsmd.h"
#include "engine/manager/reditorutilities.h"
#include "engine/manager/rgizmo.h"
#include "engine/manager/rscene.h"
#include "engine/manager/rsun.h"
#include "engine/core/rscopedview.h"
#include "engine/manager/tests/managertest.h"
#include "engine/testing/rpassingviews.h"
#include "engine/track/rtrack.h"
#include "engine/track/rtrackcam.h"
#include "kzm/camera/dcamera.h"
#include "kzm/camera/dcameramanager.h"
#include "kzm/camera/ddirector.h"
#include "kzm/camera/drail.h"
#include "vendax/core/qinfo.h"
#include "vendax/core/qrandom.h"
#include "world/scene/worldscene.h"

#include <memory>
#include <optional>
#include <vector>

namespace {

using mtest::EngineManagerTest;
using mtest::Problems;

// Puts each test on a started host with the oval loaded, and hands out the manager and the scene.
// The tests then drive the scene by direct calls, without running frames, so a state set by hand
// still stands when it is checked.
class SceneCamTest : public EngineManagerTest {
protected:
  void SetUp() override {
    EngineManagerTest::SetUp();
    // A skip in the base SetUp returns from that function alone, so it has to be asked for here
    // before the host is used.
    if (IsSkipped()) return;
    host_->WriteSettings("limits.max_sim_time_per_frame=200\n");
    ASSERT_TRUE(host_->Start());
    m_ = host_->GetManager();
    scene_ = m_->scene;
    ASSERT_TRUE(m_->LoadTrack("oval", nullptr));
    // The tests rely on exactly two: they select cameras 0 and 1, and use 2 as the first index out
    // of range.
    ASSERT_EQ(m_->GetTrack()->GetTrackCamCount(), 2);
  }
  void TearDown() override {
    // Takes the test's race out before the base class tears down. Left to the member destructors,
    // it would stay installed through that whole teardown.
    raceInstalled_.reset();
    EngineManagerTest::TearDown();
  }
  // The manager's race with the places the test gives.
  class PlacesRace : public RPassingRaceView {
  public:
    // Defined further down, after the places array it reads.
    int CarPlace(RCar *car) override;
  };
  // Declared before raceInstalled_, which points at it: members are destroyed in reverse order, so
  // the pointer goes first.
  std::optional<PlacesRace> race_;
  std::optional<RScopedView<RRaceView>> raceInstalled_;
  // Loads the car before adding it, since the tests use its body, cameras and director. The checks
  // are EXPECT because ASSERT can't be used in a function that returns a value. The tests don't
  // delete the car once the scene has taken it.
  RCar *AddCar() {
    RCar *car = new RCar("coupe", 0);
    EXPECT_TRUE(car->Load());
    EXPECT_TRUE(scene_->AddCar(car));
    return car;
  }
  // The director in the first viewport, which is what the tests compare to tell who has the view.
  DDirector *ViewDirector() const {
    return m_->worldScene->GetCameraManager()->viewports[0]->director;
  }

  RManager *m_ = nullptr;
  RScene *scene_ = nullptr;
};

TEST_F(SceneCamTest, CarModeWithoutCarsReportsAndStaysInCarMode) {
  // Gives the view a known director first, so that the check after the failed switch has something
  // to compare with.
  scene_->SetCamMode(RScene::CAM_TRACK, -1, 0);
  DDirector *before = ViewDirector();
  ASSERT_EQ(before, m_->GetTrack()->GetDirector());
  Problems problems;
  scene_->SetCamMode(RScene::CAM_CAR, -1, 0);
  EXPECT_TRUE(problems.contains("RScene:SetCamMode(); CAM_MODE_CAR but no car found"))
      << problems.all();
  // The mode changes even though the view doesn't: from here the two disagree until another mode
  // is set.
  EXPECT_EQ(scene_->GetCamMode(), RScene::CAM_CAR);
  EXPECT_EQ(ViewDirector(), before) << "the view keeps its director";
  EXPECT_EQ(scene_->GetFocusCar(), nullptr);
}

TEST_F(SceneCamTest, AnUnknownModeWarnsAndTakesTheTrackDirector) {
  scene_->SetCamMode(RScene::CAM_NONE, -1, 0);
  Problems problems;
  scene_->SetCamMode(7, -1, 0);
  EXPECT_TRUE(problems.contains("RScene:SetCamMode(mode=7); no known director to use. Using track"))
      << problems.all();
  EXPECT_EQ(ViewDirector(), m_->GetTrack()->GetDirector());
  // Leaving the unknown mode names it and counts it as the car mode.
  problems.clear();
  scene_->SetCamMode(RScene::CAM_TRACK, -1, 0);
  EXPECT_TRUE(problems.contains("RScene:SetCamMode(7) out of range; using CAM_MODE_CAR"))
      << problems.all();
  EXPECT_EQ(scene_->GetCamMode(), RScene::CAM_TRACK);
  // And the origin of an unknown mode is the world's origin, with a word.
  scene_->camMode = 9;
  // Drops the earlier messages, so the next match can come only from GetCameraOrigin.
  problems.clear();
  // Starts away from zero, so the zero expected below must have been written by the call.
  DVector3 origin(5, 5, 5);
  scene_->GetCameraOrigin(origin);
  EXPECT_TRUE(problems.contains("RScene::GetCameraOrigin() nyi for camMode=9"));
  EXPECT_TRUE(origin == DVector3(0, 0, 0));
  scene_->camMode = RScene::CAM_TRACK;
}

TEST_F(SceneCamTest, IndicesAreClampedByMode) {
  AddCar();
  struct Case {
    const char *what;
    int mode, asked, got;
  };
  // The modes treat a bad index differently. Car mode goes to the nearest end, 12 to 9 and -3 to
  // 0, while track mode falls back to 0 even from above: with two cameras, 2 gives 0 and not 1.
  const Case cases[] = {
      {"car: above the ten cameras", RScene::CAM_CAR, 12, 9},
      {"car: below", RScene::CAM_CAR, -3, 0},
      {"car: in range", RScene::CAM_CAR, 4, 4},
      {"track: the camera count", RScene::CAM_TRACK, 2, 0},
      {"track: negative", RScene::CAM_TRACK, -1, 0},
      {"track: the last camera", RScene::CAM_TRACK, 1, 1},
      {"helicopter: always 0", RScene::CAM_HELI, 5, 0},
      {"director: always 0", RScene::CAM_DIRECTOR, 5, 0},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    // The mode has to come first, because SelectCamera judges the index by the mode that is
    // current.
    scene_->SetCamMode(c.mode, -1, 0);
    scene_->SelectCamera(c.asked);
    EXPECT_EQ(scene_->GetCameraIndex(), c.got);
  }
  // The track's director shows the camera the index chose.
  scene_->SetCamMode(RScene::CAM_TRACK, -1, 0);
  scene_->SelectCamera(1);
  EXPECT_EQ(m_->GetTrack()->GetDirector()->curCamera, m_->GetTrack()->GetTrackCam(1)->GetCamera());
}

// Leaves car mode at 3 and track mode at 1, then returns to each and expects its own index back.
// The second argument of SetCamMode is the return mode: with -1 it is seen to be the mode just
// set, while car mode given CAM_TRACK reports track.
TEST_F(SceneCamTest, EachModeKeepsItsIndexAndTheReturnMode) {
  AddCar();
  scene_->SetCamMode(RScene::CAM_CAR, -1, 0);
  scene_->SelectCamera(3);
  scene_->SetCamMode(RScene::CAM_TRACK, -1, 0);
  scene_->SelectCamera(1);
  EXPECT_EQ(scene_->GetReturnCamMode(), RScene::CAM_TRACK);
  scene_->SetCamMode(RScene::CAM_CAR, RScene::CAM_TRACK, 0);
  EXPECT_EQ(scene_->GetCameraIndex(), 3);
  EXPECT_EQ(scene_->GetReturnCamMode(), RScene::CAM_TRACK);
  scene_->SetCamMode(RScene::CAM_TRACK, -1, 0);
  EXPECT_EQ(scene_->GetCameraIndex(), 1);
}

TEST_F(SceneCamTest, NextCamModeCyclesTheFourModes) {
  AddCar();
  scene_->SetCamMode(RScene::CAM_NONE, -1, 0);
  std::vector<int> seen;
  // Five steps for four modes: the fifth shows the cycle closing, with 1 coming again after 0.
  for (int i = 0; i < 5; i++) {
    scene_->NextCamMode();
    seen.push_back(scene_->GetCamMode());
  }
  EXPECT_EQ(seen, (std::vector<int>{1, 2, 3, 0, 1}));
  // The cars' looks and sounds see the mode through their hook.
  scene_->SetCamMode(RScene::CAM_CAR, -1, 0);
  EXPECT_EQ(RCTX->GetCamMode(), RScene::CAM_CAR);
  EXPECT_TRUE(scene_->IsCarViewedInside(scene_->GetFocusCar()));
  scene_->SetCamMode(RScene::CAM_TRACK, -1, 0);
  EXPECT_EQ(RCTX->GetCamMode(), RScene::CAM_TRACK);
  EXPECT_FALSE(scene_->IsCarViewedInside(scene_->GetFocusCar()));
}

TEST_F(SceneCamTest, TheTvDirectorDrawsItsCameraFromTheSeededSource) {
  AddCar();
  ASSERT_NE(scene_->tvDirector, nullptr);
  ASSERT_EQ(scene_->tvRail->GetCount(), RScene::TV_CAMERAS);
  std::vector<int> first, second;
  for (std::vector<int> *run : {&first, &second}) {
    // Seeding again for each run puts the source back to the same start, so the two lists can be
    // equal.
    QRandomSeed(1234);
    for (int i = 0; i < 6; i++) {
      // Going by way of the track mode makes each return to the director a real mode change, with
      // a draw of its own.
      scene_->SetCamMode(RScene::CAM_TRACK, -1, 0);
      scene_->SetCamMode(RScene::CAM_DIRECTOR, -1, 0);
      ASSERT_EQ(ViewDirector(), scene_->tvDirector);
      run->push_back(scene_->tvDirector->curIndex);
    }
  }
  EXPECT_EQ(first, second) << "the same seed, the same shots";
  // The mode change's draw is the first of the source after the seed (the
  // chosen camera draws its own afterwards); over seeds it finds them all.
  std::vector<bool> shown(RScene::TV_CAMERAS, false);
  for (uint64_t seed = 1; seed <= 64; seed++) {
    // Seeded twice: first to learn what the source gives, then again just before the switch. The
    // second seeding comes after the track mode is set, so nothing drawn until then can shift the
    // draw under test.
    QRandomSeed(seed);
    const int expected = QRandom() % RScene::TV_CAMERAS;
    scene_->SetCamMode(RScene::CAM_TRACK, -1, 0);
    QRandomSeed(seed);
    scene_->SetCamMode(RScene::CAM_DIRECTOR, -1, 0);
    EXPECT_EQ(scene_->tvDirector->curIndex, expected) << "seed " << seed;
    shown[size_t(expected)] = true;
  }
  EXPECT_EQ(shown, std::vector<bool>(RScene::TV_CAMERAS, true));
  // The drawn camera is in the director's curIndex; the scene's own index stays 0 in this mode.
  EXPECT_EQ(scene_->GetCameraIndex(), 0);
  EXPECT_FLOAT_EQ(scene_->GetCameraFOV(), 70);
}

// The place of each car by its index in the scene, 0 for the leader. Three entries, so a test that
// installs PlacesRace can have at most three cars.
int places[3];
int SceneCamTest::PlacesRace::CarPlace(RCar *car) { return places[car->index]; }

TEST_F(SceneCamTest, FocusOperationsWrapAndFollowThePlaces) {
  // A braced list is evaluated left to right, so car[i] gets scene index i, which places[] depends
  // on.
  RCar *car[3] = {AddCar(), AddCar(), AddCar()};
  scene_->SetFocusCar(car[2]);
  scene_->FocusNextCar();
  EXPECT_EQ(scene_->GetFocusCar(), car[0]) << "the last car wraps to car 0";
  scene_->FocusPrevCar();
  EXPECT_EQ(scene_->GetFocusCar(), car[2]) << "car 0 goes to the last car";

  // Both objects live in the fixture, so TearDown removes the race even when a check ends the test
  // early.
  raceInstalled_.emplace(&race_.emplace());
  // Car 1 leads, car 2 is second and car 0 is last.
  places[0] = 2, places[1] = 0, places[2] = 1;
  scene_->FocusLeader();
  EXPECT_EQ(scene_->GetFocusCar(), car[1]);
  scene_->FocusLastCar();
  EXPECT_EQ(scene_->GetFocusCar(), car[0]);
  // Place 0 is now skipped, and the lowest place left is car 2's, 1.
  car[1]->flags |= RCAR_HIDDEN; // the leader is hidden: the next one leads
  scene_->FocusLeader();
  EXPECT_EQ(scene_->GetFocusCar(), car[2]);

  scene_->ClearCars();
  Problems problems;
  scene_->FocusNextCar();
  EXPECT_TRUE(problems.noted("FocusNextCar; no next car found"));
}

TEST_F(SceneCamTest, TheTrackCameraFollowsTheFocusCarByRadius) {
  RCar *car = AddCar();
  scene_->SetCamMode(RScene::CAM_TRACK, -1, 0);
  RTrackCam *cam[2] = {m_->GetTrack()->GetTrackCam(0), m_->GetTrack()->GetTrackCam(1)};
  // Own places and radii, so the cases don't depend on where the oval has its cameras. At z=90 the
  // car is 190 from camera 0 and 10 from camera 1. At z=20 it is 120 and 80 away, outside both
  // radii of 60, yet camera 1 stays. At z=-300 it is 200 and 400 away, and camera 0 takes over.
  cam[0]->pos = DVector3(0, 0, -100), cam[0]->radius = 60;
  cam[1]->pos = DVector3(0, 0, 100), cam[1]->radius = 60;
  struct Case {
    const char *what;
    int current;
    DVector3 car;
    int picked;
  };
  const Case cases[] = {
      {"out of the current, in the next: the next", 0, DVector3(0, 0, 90), 1},
      {"in the current only", 1, DVector3(0, 0, 90), 1},
      {"near neither but not far out: kept", 1, DVector3(0, 0, 20), 1},
      {"far out of both: the nearest", 1, DVector3(0, 0, -300), 0},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    scene_->SelectCamera(c.current);
    car->body->position = c.car;
    scene_->OnTrackDirectorStep();
    EXPECT_EQ(scene_->GetCameraIndex(), c.picked);
  }
  // Outside the track and "none" modes the director's step picks nothing.
  scene_->SetCamMode(RScene::CAM_CAR, -1, 0);
  // The spot that gave camera 1 in track mode; in car mode the index must not move.
  car->body->position = DVector3(0, 0, 90);
  const int before = scene_->GetCameraIndex();
  scene_->OnTrackDirectorStep();
  EXPECT_EQ(scene_->GetCameraIndex(), before);
}

TEST_F(SceneCamTest, TheCameraOriginAndFieldOfViewFollowTheMode) {
  RCar *car = AddCar();
  car->body->position = DVector3(10, 1, 20);
  scene_->heliSpring->position = DVector3(4, 30, 5);
  // With this setting at 0, the helicopter's field of view is expected to be heliFOV, the 48 set
  // next.
  RCTX->info->SetFloat("helicopter.fov", 0);
  scene_->heliFOV = 48;
  struct Case {
    const char *what;
    int mode, index;
    DVector3 origin;
    float fov;
  };
  // Taken from the loaded car, so the expected origin follows the coupe's data: the offset is
  // added to the body's (10, 1, 20) axis by axis.
  const DVector3 chase = car->camera[1]->offset;
  const Case cases[] = {
      {"car: the body plus the camera's offset", RScene::CAM_CAR, 1,
       DVector3(10 + chase.x, 1 + chase.y, 20 + chase.z), car->camera[1]->fov},
      {"track: the camera's place", RScene::CAM_TRACK, 1, DVector3(7, 6, 5), 33},
      {"helicopter: its spring", RScene::CAM_HELI, 0, DVector3(4, 30, 5), 48},
      {"none: the origin", RScene::CAM_NONE, 0, DVector3(0, 0, 0), 50},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    scene_->SetCamMode(c.mode, -1, 0);
    scene_->SelectCamera(c.index);
    // The switch aims the track camera; then it stands where the case says.
    m_->GetTrack()->GetTrackCam(1)->currentPosition = DVector3(7, 6, 5);
    m_->GetTrack()->GetTrackCam(1)->GetCamera()->fov = 33;
    // A start no case expects, so a mode that left the origin unwritten would fail, the "none"
    // case included.
    DVector3 origin(-1, -1, -1);
    scene_->GetCameraOrigin(origin);
    EXPECT_NEAR(origin.x, c.origin.x, 1e-4);
    EXPECT_NEAR(origin.y, c.origin.y, 1e-4);
    EXPECT_NEAR(origin.z, c.origin.z, 1e-4);
    EXPECT_FLOAT_EQ(scene_->GetCameraFOV(), c.fov);
  }
  // The TV director: the eye of its current camera.
  scene_->SetCamMode(RScene::CAM_DIRECTOR, -1, 0);
  scene_->tvDirector->curCamera->from = DVector3(3, 2, 1);
  DVector3 origin;
  scene_->GetCameraOrigin(origin);
  EXPECT_TRUE(origin == DVector3(3, 2, 1));
}

TEST_F(SceneCamTest, ACarCameraSwitchPutsItsSpringsOnTheCarButNotAReselection) {
  RCar *car = AddCar();
  scene_->SetCamMode(RScene::CAM_CAR, -1, 0);
  scene_->SelectCamera(1);
  RCamera *chase = car->camera[1];
  // The rest is about the spring eye, so the camera must be one that uses springs.
  ASSERT_EQ(chase->springCamera, 1);
  EXPECT_EQ(car->director->curCamera, chase->GetAdapter());
  // A mark far from the car: still there means the springs were left alone, gone means they were
  // put back.
  chase->springEye->position = DVector3(100, 100, 100);
  scene_->SelectCamera(1); // the current camera: nothing
  EXPECT_TRUE(chase->springEye->position == DVector3(100, 100, 100));
  // Camera 1 has to be left first, or choosing it would again be a reselection that does nothing.
  scene_->SelectCamera(0);
  scene_->SelectCamera(1);
  EXPECT_TRUE(chase->springEye->position == car->body->position) << "on the car again";
  EXPECT_EQ(RCTX->GetCarCameraFlags(), int(chase->flags));
}

// A new car camera sees the sun from somewhere else: its flare fades in
// again from nothing; the camera already chosen keeps it.
TEST_F(SceneCamTest, ACarCameraSwitchFadesTheSunsFlareInAgain) {
  AddCar();
  RSun *sun = m_->sun;
  ASSERT_NE(sun, nullptr);
  scene_->SetCamMode(RScene::CAM_CAR, -1, 0);
  scene_->SelectCamera(0);
  // Half a second of visible sun in 1 ms steps. The last check sees about 0.01 gained in one step
  // from nothing, so 500 steps leave ample room to pass 0.9.
  auto shine = [&] {
    sun->flags |= RSun::VISIBLE;
    for (int i = 0; i < 500; i++) sun->StepVisibility(0.001f);
  };
  shine();
  ASSERT_GT(sun->GetVisibility(), 0.9f);
  scene_->SelectCamera(0); // the current camera: nothing
  EXPECT_GT(sun->GetVisibility(), 0.9f);
  scene_->SelectCamera(1);
  EXPECT_EQ(sun->GetVisibility(), 0);
  // One step tells a restart from a hidden value: from nothing it gives 0.01, while a kept one
  // would be back above 0.9.
  sun->StepVisibility(0.001f);
  EXPECT_NEAR(sun->GetVisibility(), 0.01f, 1e-4f) << "from nothing, not from where it was";
}

TEST_F(SceneCamTest, TheEditorsFreeCameraTakesTheViewAndGivesItBack) {
  AddCar();
  scene_->SetCamMode(RScene::CAM_TRACK, -1, 0);
  DDirector *track = ViewDirector();
  // A recognisable eye, to show below that the edit camera copies the view it takes over.
  track->curCamera->from = DVector3(1, 2, 3);
  scene_->ToggleEditCamera(); // neither on nor off: nothing
  EXPECT_EQ(ViewDirector(), track);
  // The toggle works between the OFF and ON states, so the session must be in one of them first.
  m_->sessionState = RManager::SESSION_EDIT_CAMERA_OFF;
  scene_->ToggleEditCamera();
  EXPECT_EQ(m_->sessionState, RManager::SESSION_EDIT_CAMERA_ON);
  ASSERT_NE(ViewDirector(), track);
  ASSERT_EQ(ViewDirector()->curCamera, scene_->editCamera);
  EXPECT_TRUE(scene_->editCamera->from == DVector3(1, 2, 3)) << "it starts where the view was";
  ASSERT_NE(scene_->editorUtilities, nullptr) << "the gizmo comes with the edit camera";
  WorldNode *group = m_->worldScene->FindNode("editorUtilitiesGroup");
  ASSERT_NE(group, nullptr);
  EXPECT_EQ(group->GetParent(), m_->worldScene->GetRoot());
  // Looked up by name, the node must be the very gizmo the utilities hold, not another of that
  // name.
  EXPECT_EQ(m_->worldScene->FindNode("gizmo"),
            static_cast<WorldNode *>(scene_->editorUtilities->GetGizmo()));
  scene_->ToggleEditCamera();
  EXPECT_EQ(m_->sessionState, RManager::SESSION_EDIT_CAMERA_OFF);
  EXPECT_EQ(ViewDirector(), track);
  EXPECT_EQ(scene_->editCamera, nullptr);
  EXPECT_EQ(scene_->editorUtilities, nullptr);
  EXPECT_EQ(m_->worldScene->FindNode("editorUtilitiesGroup"), nullptr) << "and goes with it";
  EXPECT_EQ(m_->worldScene->FindNode("gizmo"), nullptr);

  // Still on when the scene goes: the scene takes it down.
  m_->sessionState = RManager::SESSION_EDIT_CAMERA_OFF;
  scene_->ToggleEditCamera();
  // Makes sure there is something to take down when the test ends with the camera on.
  EXPECT_NE(m_->worldScene->FindNode("gizmo"), nullptr);
}

} // namespace
