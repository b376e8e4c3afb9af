// Ghost laps at the finish line: the recorded lap becomes the heat's best
// (kept for saving) and the playback lap only when it is faster than the one
// each holds, and the recording starts again after every crossing.
#include "engine/car/rbody.h"
#include "engine/car/rcar.h"
#include "engine/car/rsuspension.h"
#include "engine/manager/rscene.h"
#include "engine/manager/tests/managertest.h"
#include "engine/network/rnetworkhooks.h"
#include "engine/track/replay/rghost.h"
#include "engine/track/rtrack.h"

#include <filesystem>
#include <memory>
#include <string>

namespace {

using mtest::EngineManagerTest;
using mtest::Problems;

class GhostLapTest : public EngineManagerTest {
protected:
  void SetUp() override {
    EngineManagerTest::SetUp();
    if (IsSkipped()) return;
    ASSERT_TRUE(host_->Start());
    m_ = host_->GetManager();
    scene_ = m_->scene;
    ASSERT_NE(scene_, nullptr);
    scene_->recordGhost = new RGhost;
    scene_->playbackGhost = new RGhost;
    scene_->bestOfHeatGhost = new RGhost;
  }
  // A lap of n keys whose x position is the given mark.
  void RecordLap(int n, float mark) {
    for (int i = 0; i < n; i++) {
      RGhostKey k;
      k.pos[0] = mark;
      scene_->recordGhost->RecordByKey(i, k);
    }
  }

  RManager *m_ = nullptr;
  RScene *scene_ = nullptr;
};

TEST_F(GhostLapTest, OnlyAFasterLapReplacesTheBestOfHeatAndThePlayback) {
  RGhost &play = *scene_->playbackGhost, &best = *scene_->bestOfHeatGhost,
         &rec = *scene_->recordGhost;
  const struct {
    int keys;
    int lapTime;
    float mark;
    int bestAfter, playAfter; // lap times
    float bestMark, playMark;
  } laps[] = {
      {900, 90000, 1, 90000, 90000, 1, 1}, // the first lap is the best so far
      {950, 95000, 2, 90000, 90000, 1, 1}, // slower: both kept
      {900, 90000, 3, 90000, 90000, 1, 1}, // as fast: kept
      {850, 85000, 4, 85000, 85000, 4, 4}, // faster: both taken
  };
  for (const auto &lap : laps) {
    SCOPED_TRACE(lap.lapTime);
    RecordLap(lap.keys, lap.mark);
    Problems problems;
    m_->GhostStartFinish(lap.lapTime);
    EXPECT_TRUE(problems.noted("GhostStartFinish(laptime " + std::to_string(lap.lapTime) + ")"));
    EXPECT_EQ(best.GetLapTime(), lap.bestAfter);
    EXPECT_EQ(play.GetLapTime(), lap.playAfter);
    EXPECT_FLOAT_EQ(best.GetKey(0).pos[0], lap.bestMark);
    EXPECT_FLOAT_EQ(play.GetKey(0).pos[0], lap.playMark);
    EXPECT_EQ(best.GetKeyCount(), lap.bestAfter / 100);
    EXPECT_EQ(rec.GetKeyCount(), 0);
    EXPECT_EQ(rec.GetLapTime(), 0);
  }

  // A loaded playback lap faster than the heat's: the heat's best still
  // takes the lap, the playback keeps the faster one.
  play.SetLapTime(80000);
  RecordLap(820, 5);
  Problems problems;
  m_->GhostStartFinish(82000);
  EXPECT_TRUE(problems.noted("GhostBestOfHeat: best lap sofar; use as ghost lap for saving."));
  EXPECT_FALSE(problems.noted("GhostPlayBack: best lap sofar"));
  EXPECT_TRUE(problems.noted(
      "Ghost laptime: 82000, current car lapTime 80000, best of heat lapTime: 85000"));
  EXPECT_EQ(best.GetLapTime(), 82000);
  EXPECT_FLOAT_EQ(best.GetKey(0).pos[0], 5);
  EXPECT_EQ(play.GetLapTime(), 80000);
}

TEST_F(GhostLapTest, NoLapHandlingWithoutARecordingOrWithGhostFlagBit0) {
  scene_->ghostFlags = 1;
  RecordLap(10, 1);
  m_->GhostStartFinish(1000);
  EXPECT_EQ(scene_->bestOfHeatGhost->GetLapTime(), 0);
  EXPECT_EQ(scene_->recordGhost->GetKeyCount(), 10); // not restarted either

  scene_->ghostFlags = 0;
  delete scene_->recordGhost;
  scene_->recordGhost = nullptr;
  Problems problems;
  m_->GhostStartFinish(1000);
  EXPECT_TRUE(problems.noted("GhostStartFinish(laptime 1000)"));
  EXPECT_FALSE(problems.noted("Ghost laptime"));
  EXPECT_EQ(scene_->playbackGhost->GetLapTime(), 0);
}

TEST_F(GhostLapTest, BeforeSavingAHeatWithoutALapKeepsTheRecording) {
  ASSERT_TRUE(RCTX->HasServices());
  RCTX->GhostKeepBest(); // nothing recorded: nothing kept
  EXPECT_EQ(scene_->bestOfHeatGhost->GetKeyCount(), 0);
  RecordLap(30, 7);
  RCTX->GhostKeepBest();
  EXPECT_EQ(scene_->bestOfHeatGhost->GetKeyCount(), 30);
  EXPECT_FLOAT_EQ(scene_->bestOfHeatGhost->GetKey(29).pos[0], 7);
  // A best lap of the heat is never replaced by a part-lap.
  RecordLap(40, 8);
  RCTX->GhostKeepBest();
  EXPECT_EQ(scene_->bestOfHeatGhost->GetKeyCount(), 30);
}

TEST_F(GhostLapTest, TheGhostCarIsPosedFromAKeyAndTheLocalCarRecorded) {
  ASSERT_TRUE(m_->LoadTrack("oval", nullptr));
  RCar *local = new RCar("coupe", 0);
  ASSERT_TRUE(local->Load());
  ASSERT_TRUE(scene_->AddCar(local));
  local->WarpToGridOrPit(0, 0);
  EXPECT_EQ(scene_->MakeGhostCar("no_such_car"), nullptr);
  EXPECT_EQ(scene_->ghostCar, nullptr);
  RCar *ghost = scene_->MakeGhostCar("coupe");
  ASSERT_NE(ghost, nullptr);
  EXPECT_EQ(scene_->ghostCar, ghost);
  EXPECT_TRUE(ghost->IsGhost());
  EXPECT_EQ(scene_->GetCarCount(), 1) << "the ghost car is not in the table";

  // A key applied: the ghost car stands in its pose, braking shown.
  RGhostKey key;
  key.pos[0] = 12;
  key.pos[1] = 3;
  key.pos[2] = -40;
  const float half = 0.70710678f;
  key.rot[0] = half;
  key.rot[2] = half;
  key.flags = RGHOSTKEY_BRAKING;
  for (int i = 0; i < 4; i++) key.suspLength[i] = 0.1f + 0.01f * float(i);
  scene_->playbackGhost->ApplyKey(key, ghost);
  EXPECT_NEAR(ghost->body->position.x, 12, 1e-4);
  EXPECT_NEAR(ghost->body->position.z, -40, 1e-4);
  EXPECT_NEAR(ghost->body->orientation.w, half, 1e-3);
  EXPECT_NEAR(ghost->body->orientation.y, half, 1e-3);
  EXPECT_FLOAT_EQ(ghost->controls.brakes, 0.5f);
  EXPECT_FLOAT_EQ(ghost->susp[3]->length, 0.13f);

  // A step without a race: lap time 0, so the ghost car is hidden and the
  // local car's pose is key 0 of the recording.
  for (int i = 0; i < 3; i++) scene_->playbackGhost->RecordByKey(i, key);
  scene_->StepGhost();
  EXPECT_TRUE(ghost->IsHidden());
  ASSERT_EQ(scene_->recordGhost->GetKeyCount(), 1);
  const RGhostKey &rec = scene_->recordGhost->GetKey(0);
  EXPECT_FLOAT_EQ(rec.pos[0], local->body->position.x);
  EXPECT_FLOAT_EQ(rec.pos[2], local->body->position.z);
  EXPECT_FLOAT_EQ(rec.rot[0], local->body->orientation.w);
  EXPECT_FLOAT_EQ(rec.suspLength[1], local->susp[1]->length);
  EXPECT_NEAR(rec.speed, local->GetSpeed(), 1e-4);

  // A second ghost car replaces the first; the scene deletes both in turn.
  EXPECT_NE(scene_->MakeGhostCar("coupe"), nullptr);
  scene_->ClearCars();
  EXPECT_EQ(scene_->ghostCar, nullptr);
}

} // namespace

// A player's car joining with ghosts on: the ghost car comes from the car's
// folder without its "_<n>" ending and with "_ghost" (the shipped coupe's is a
// reference to the coupe), made once, and takes the ghost settings.
class GhostCarJoinTest : public EngineManagerTest {};

TEST_F(GhostCarJoinTest, ThePlayersGhostCarTakesTheGhostSettings) {
  const struct {
    const char *settings;
    bool lapLoaded, kept, shown;
    int offset;
  } cases[] = {
      {"ghost.enable=1\n", false, false, true, 0},
      {"ghost.enable=1\nghost.load=best\nghost.show=0\nghost.time_offset=250\n", true, false, false,
       250},
      {"ghost.enable=1\nghost.load=best\nghost.update_if_loaded=0\n", true, true, true, 0},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.settings);
    host_.reset(); // a host's end puts the working folder back
    host_ = std::make_unique<RTestHost>(options_);
    ASSERT_TRUE(host_->OpenWindow());
    host_->WriteSettings(c.settings);
    ASSERT_TRUE(host_->Start());
    RManager *m = host_->GetManager();
    m->LoadOptions(); // as a game's start does
    ASSERT_TRUE(m->LoadTrack("oval", nullptr));
    const std::string ghosts = std::string(m->GetTrack()->GetTrackDir()) + "/ghosts";
    std::filesystem::create_directories(ghosts);
    RGhost lap;
    for (int i = 0; i < 5; i++) {
      RGhostKey k;
      k.pos[0] = float(i);
      lap.RecordByKey(i, k);
    }
    lap.SetLapTime(500);
    ASSERT_TRUE(lap.Save((ghosts + "/best.ghost").c_str()));

    RCar player("coupe_2", 0); // only its folder's name counts
    ASSERT_TRUE(vkHasNetworkHooks());
    RCar *ghost = vkNetworkHooks().MakeGhostCar(&player);
    ASSERT_NE(ghost, nullptr);
    EXPECT_STREQ(ghost->GetShortName(), "coupe_ghost");
    EXPECT_TRUE(ghost->IsGhost());
    EXPECT_EQ(vkNetworkHooks().MakeGhostCar(&player), nullptr) << "one ghost car";

    RScene *scene = m->scene;
    EXPECT_EQ(scene->playbackGhost->GetKeyCount(), c.lapLoaded ? 5 : 0);
    EXPECT_EQ(scene->playbackGhost->GetLapTime(), c.lapLoaded ? 500 : 0);
    EXPECT_EQ((scene->ghostFlags & 1) != 0, c.kept)
        << "a loaded lap kept from the finish line's updates";
    EXPECT_EQ(scene->playbackGhost->IsEnabled(), c.shown);
    EXPECT_EQ(scene->playbackGhost->GetTimeOffset(), c.offset);
  }
}
