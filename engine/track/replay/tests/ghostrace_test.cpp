// Ghost laps in real sessions on the sample oval: an AI coupe's lap becomes
// the playback ghost at the finish and the ghost car drives it again on the
// next lap; the heat's best lap saved when the session ends and read back
// with "ghost load"; the console's ghost commands, names that would leave
// the ghosts folder refused.
#include "engine/track/replay/rghost.h"
#include "engine/testing/racetest.h"

#include <sys/stat.h>

#include <cstdio>
#include <fstream>
#include <iterator>
#include <map>

namespace {

using namespace racetest;

const char *const AI_SETTINGS =
    "ai.pid_accelerate.proportional=-0.5\nai.pid_steering.proportional=15\n";

bool GhostFileExists(const std::string &path) {
  struct stat st;
  return stat(path.c_str(), &st) == 0;
}

std::string GhostReadFile(const std::string &path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

int32_t GhostInt(const std::string &bytes, size_t at) {
  int32_t v;
  std::memcpy(&v, bytes.data() + at, 4);
  return v;
}

// Every step, once the cars and the ghost car have stepped: the local car's
// and the ghost car's positions by lap and lap time.
class LapWatch : public WorldNode {
public:
  LapWatch(WorldScene *scene, RRace *race, RCar *car, RCar *ghost)
      : WorldNode(scene, "lapwatch", "lapwatch"), race_(race), car_(car), ghost_(ghost) {
    flags_ |= WANTS_UPDATE;
    scene->AddNode(this, nullptr);
  }
  const char *GetTypeName() override { return "lapwatch"; }
  int Update(float) override {
    const int lap = race_->GetCurrentLap(car_);
    if (lap < 0) return 0;
    const int t = race_->GetRaceStatus()->GetCurrentLapTime(car_);
    car[lap][t] = car_->body->position;
    if (!ghost_->IsHidden()) ghost[lap][t] = ghost_->body->position;
    return 0;
  }
  std::map<int, std::map<int, DVector3>> car, ghost;

private:
  RRace *race_;
  RCar *car_, *ghost_;
};

class GhostRaceTest : public RaceTest {
protected:
  std::string Run(const char *line) {
    RTestHost::ExecCommand(line);
    return RTestHost::GetLastConsoleLine();
  }
};

// The ghost car drives the recorded lap: at a key's lap time it stands where
// the car stood; between keys it moves on the straight line between them, so
// it stays within the sag of the car's bent path under that chord (for 100 ms
// at the oval's speeds a few centimetres), measured from the lap itself.
TEST_F(GhostRaceTest, AnAILapBecomesThePlaybackGhostThatTheNextLapFollows) {
  Start(std::string(AI_SETTINGS) + "race.quickstart=1\nrace.laps=3\nghost.enable=1\n");
  RCar *car = EnterCar();
  ASSERT_NE(car, nullptr);
  RScene *scene = m->scene;
  ASSERT_NE(scene->ghostCar, nullptr) << "the player's car gets its ghost car";
  ASSERT_NE(scene->playbackGhost, nullptr);
  car->EnableAI();
  LapWatch lapWatch(m->worldScene, race, car, scene->ghostCar);
  m->StartRaceEvent();
  m->Pause(false);
  // The first lap's end makes it the playback ghost.
  for (int t = 0; t < 400000 && race->GetCurrentLap(car) < 1; t += 10) Frame();
  ASSERT_EQ(race->GetCurrentLap(car), 1);
  const int lapTime = race->GetRaceStatus()->GetLapTime(car, 0);
  ASSERT_GT(lapTime, 10000);
  const RGhost &play = *scene->playbackGhost;
  EXPECT_EQ(play.GetLapTime(), lapTime);
  EXPECT_GE(play.GetKeyCount(), lapTime / 100);
  EXPECT_LE(play.GetKeyCount(), lapTime / 100 + 1);
  EXPECT_EQ(scene->bestOfHeatGhost->GetLapTime(), lapTime);
  EXPECT_LT(scene->recordGhost->GetKeyCount(), 20) << "the recording started over";
  EXPECT_TRUE(lapWatch.ghost[0].empty()) << "no ghost to drive on the first lap";
  // The second lap, driven against the first.
  for (int t = 0; t < 400000 && race->GetCurrentLap(car) < 2; t += 10) Frame();
  ASSERT_EQ(race->GetCurrentLap(car), 2);
  m->Pause(true);

  // A key is made in the step before the world moves the car on: the key of
  // lap time t holds where the watch saw the car at t - 1.
  std::map<int, DVector3> first;
  for (const auto &[t, at] : lapWatch.car[0]) first[t + 1] = at;
  const std::map<int, DVector3> &ghost = lapWatch.ghost[1];
  // How far the car's path bends away from the chord between two keys
  // (away from the line, where the lap number and time move within a step).
  float sag = 0;
  for (int k = 2; (k + 3) * 100 <= lapTime; k++) {
    const auto a = first.find(k * 100), b = first.find(k * 100 + 100);
    ASSERT_TRUE(a != first.end() && b != first.end()) << k;
    for (int t = k * 100 + 1; t < k * 100 + 100; t++) {
      const auto p = first.find(t);
      if (p == first.end()) continue;
      const DVector3 chord = a->second + (b->second - a->second) * (float(t % 100) / 100.0f);
      sag = std::max(sag, p->second.DistanceTo(chord));
    }
  }
  EXPECT_LT(sag, 0.05f) << "100 ms of the oval's bends";
  int atKeys = 0, between = 0;
  float worst = 0;
  for (const auto &[t, at] : ghost) {
    // Around the lines the lap number and the lap time move within the step.
    if (t < 200 || t > lapTime - 200) continue;
    const auto was = first.find(t);
    ASSERT_TRUE(was != first.end()) << t;
    const float off = at.DistanceTo(was->second);
    worst = std::max(worst, off);
    if (t % 100 == 0) {
      EXPECT_LT(off, 0.002f) << "at key time " << t;
      atKeys++;
    } else {
      EXPECT_LT(off, sag + 0.002f) << "at " << t;
      between++;
    }
  }
  // Every step of the second lap was compared, bar those near the line.
  const int second = race->GetRaceStatus()->GetLapTime(car, 1);
  ASSERT_GT(second, 10000);
  EXPECT_GE(atKeys, (std::min(second, lapTime) - 400) / 100);
  EXPECT_GE(atKeys + between, std::min(second, lapTime) - 400);
  RecordProperty("worst", std::to_string(worst));
  RecordProperty("sag", std::to_string(sag));
}

// With the steps on the "Physics" thread the finish comes to the ghosts from
// the frame, which copies the lap between steps while the step poses the
// ghost car: the same laps, the crossing late by up to a frame (10 ms, at
// most 0.4 m at the oval's speeds).
TEST_F(GhostRaceTest, WithThePhysicsThreadTheGhostCarFollowsTheSameWay) {
  Start(std::string(AI_SETTINGS) +
        "race.quickstart=1\nrace.laps=3\nghost.enable=1\nphysics.async=1\n");
  RCar *car = EnterCar();
  ASSERT_NE(car, nullptr);
  RScene *scene = m->scene;
  ASSERT_NE(scene->ghostCar, nullptr);
  car->EnableAI();
  LapWatch lapWatch(m->worldScene, race, car, scene->ghostCar);
  m->StartRaceEvent();
  m->Pause(false);
  for (int t = 0; t < 400000 && race->GetCurrentLap(car) < 2; t += 10) Frame();
  m->Pause(true);
  ASSERT_EQ(race->GetCurrentLap(car), 2);
  const int lapTime = race->GetRaceStatus()->GetLapTime(car, 0);
  ASSERT_GT(lapTime, 10000);
  const int best = std::min(lapTime, race->GetRaceStatus()->GetLapTime(car, 1));
  EXPECT_EQ(scene->playbackGhost->GetLapTime(), best);
  const std::map<int, DVector3> &first = lapWatch.car[0], &ghost = lapWatch.ghost[1];
  EXPECT_GE(int(ghost.size()), race->GetRaceStatus()->GetLapTime(car, 1) - 100);
  int checked = 0;
  for (const auto &[t, at] : ghost) {
    if (t % 100 != 0 || t < 200 || t > lapTime - 200) continue;
    const auto was = first.find(t);
    ASSERT_TRUE(was != first.end()) << t;
    EXPECT_LT(at.DistanceTo(was->second), 0.4f) << t;
    checked++;
  }
  EXPECT_GE(checked, (best - 400) / 100);
}

// The session's end saves the heat's best lap as "heat<n>.ghost" in the
// track's ghosts folder; "ghost load" reads it back into the playback lap.
TEST_F(GhostRaceTest, TheHeatsBestLapIsSavedAtTheEndAndLoadsBack) {
  Start("race.quickstart=1\nrace.laps=1\nghost.enable=1\nghost.auto_save=1\nrace.heat=7\n");
  RCar *car = EnterCar();
  ASSERT_NE(car, nullptr);
  const std::string path = "data/tracks/oval/ghosts/heat7.ghost";
  ASSERT_FALSE(GhostFileExists(path));
  m->StartRaceEvent();
  m->Pause(false);
  for (int i = 0; i < 24000 && race->GetState() != RRACE_INACTIVE; i++) {
    Drive(car, 20);
    Frame();
  }
  m->Pause(true);
  ASSERT_EQ(race->GetState(), RRACE_INACTIVE);
  const int lapTime = race->GetRaceStatus()->GetLapTime(car, 0);
  ASSERT_GT(lapTime, 10000);

  ASSERT_TRUE(GhostFileExists(path));
  const std::string bytes = GhostReadFile(path);
  const RGhost &best = *m->scene->bestOfHeatGhost;
  ASSERT_EQ(bytes.substr(0, 4), "GHST");
  EXPECT_EQ(GhostInt(bytes, 8), best.GetKeyCount());
  EXPECT_EQ(GhostInt(bytes, 12), lapTime);
  EXPECT_EQ(bytes.size(), 20u + 60u * size_t(best.GetKeyCount()));

  RGhost &play = *m->scene->playbackGhost;
  play.ResetRecording();
  Run("ghost load heat7");
  EXPECT_EQ(play.GetLapTime(), lapTime);
  ASSERT_EQ(play.GetKeyCount(), best.GetKeyCount());
  for (int i = 0; i < play.GetKeyCount(); i += 97) {
    SCOPED_TRACE(i);
    EXPECT_EQ(std::memcmp(&play.GetKey(i), &best.GetKey(i), sizeof(RGhostKey)), 0);
  }
}

class GhostCommandTest : public GhostRaceTest {
protected:
  void SetUp() override {
    GhostRaceTest::SetUp();
    if (IsSkipped()) return;
    Start("");
  }
  // Ghosts as a player's car gets them, each holding a lap of n keys.
  void MakeGhosts() {
    ASSERT_NE(m->scene->MakeGhostCar("coupe"), nullptr);
    auto fill = [](RGhost *g, int n, float mark, int lapTime) {
      for (int i = 0; i < n; i++) {
        RGhostKey k;
        k.pos[0] = mark;
        k.pos[2] = float(i);
        g->RecordByKey(i, k);
      }
      g->SetLapTime(lapTime);
    };
    fill(m->scene->recordGhost, 30, 1, 0);
    fill(m->scene->bestOfHeatGhost, 50, 2, 5000);
  }
};

TEST_F(GhostCommandTest, WithoutGhostsTheCommandsSaySoOrDoNothing) {
  ASSERT_EQ(m->scene->playbackGhost, nullptr);
  for (const char *line : {"ghost hide", "ghost show", "ghost save best"}) {
    SCOPED_TRACE(line);
    RTestHost::SetLastConsoleLine("");
    EXPECT_EQ(Run(line), "No ghost playback.\n");
  }
  RTestHost::SetLastConsoleLine("");
  EXPECT_EQ(Run("ghost load best"), "");
  EXPECT_FALSE(GhostFileExists("data/tracks/oval/ghosts/best.ghost"));
}

TEST_F(GhostCommandTest, HideAndShowTheGhostCarsLap) {
  MakeGhosts();
  RGhost &play = *m->scene->playbackGhost;
  ASSERT_TRUE(play.IsEnabled());
  Run("ghost hide");
  EXPECT_FALSE(play.IsEnabled());
  Run("ghost hide");
  EXPECT_FALSE(play.IsEnabled());
  Run("ghost show");
  EXPECT_TRUE(play.IsEnabled());
}

TEST_F(GhostCommandTest, SaveWritesTheHeatsBestLapAndLoadReadsItIntoThePlayback) {
  MakeGhosts();
  const std::string folder = "data/tracks/oval/ghosts";
  ASSERT_FALSE(GhostFileExists(folder));
  // No name: the folder is made all the same.
  const struct {
    const char *line;
    const char *said;
  } noName[] = {
      {"ghost save", "** Need filename.\n"},
      {"ghost save ", "** Need filename.\n"},
      {"ghost save  best", "** Need filename.\n"}, // a name starting with a blank
      {"ghost load", "** Need filename.\n"},
  };
  for (const auto &c : noName) {
    SCOPED_TRACE(c.line);
    RTestHost::SetLastConsoleLine("");
    EXPECT_EQ(Run(c.line), c.said);
  }
  EXPECT_TRUE(GhostFileExists(folder));

  EXPECT_EQ(Run("ghost save best"), "Ghost file saved in track's ghosts directory.\n");
  const std::string bytes = GhostReadFile(folder + "/best.ghost");
  ASSERT_EQ(bytes.size(), 20u + 60u * 50u) << "the heat's best, not the lap being recorded";
  EXPECT_EQ(GhostInt(bytes, 12), 5000);

  RGhost &play = *m->scene->playbackGhost;
  ASSERT_EQ(play.GetKeyCount(), 0);
  Run("ghost load best");
  ASSERT_EQ(play.GetKeyCount(), 50);
  EXPECT_EQ(play.GetLapTime(), 5000);
  EXPECT_FLOAT_EQ(play.GetKey(49).pos[0], 2);
  EXPECT_FLOAT_EQ(play.GetKey(49).pos[2], 49);

  // A missing or broken file leaves the playback lap as it was.
  {
    RProblems problems;
    Run("ghost load nothere");
    EXPECT_TRUE(
        problems.contains("RGhost:Load(data/tracks/oval/ghosts/nothere.ghost); file not found"));
  }
  std::FILE *f = std::fopen((folder + "/broken.ghost").c_str(), "wb");
  ASSERT_NE(f, nullptr);
  std::fwrite(bytes.data(), 1, 100, f); // cut off inside the keys
  std::fclose(f);
  {
    RProblems problems;
    Run("ghost load broken");
    EXPECT_TRUE(problems.contains("file shorter than its 50 keys"));
  }
  EXPECT_EQ(play.GetKeyCount(), 50);
  EXPECT_EQ(play.GetLapTime(), 5000);

  // Before the heat has a lap, the lap being recorded is what is kept.
  m->scene->bestOfHeatGhost->ResetRecording();
  Run("ghost save part");
  EXPECT_EQ(GhostReadFile(folder + "/part.ghost").size(), 20u + 60u * 30u);
}

// Only the local car's laps close its recording: another car finishing a
// lap first leaves the lap being recorded and the kept laps alone.
TEST_F(GhostCommandTest, AnotherCarsLapLeavesTheLocalRecordingAlone) {
  RCar *local = AddCar(11, 0), *other = AddCar(12, 1);
  ASSERT_EQ(m->scene->GetLocalCar(), local);
  MakeGhosts();
  m->scene->bestOfHeatGhost->ResetRecording();
  m->StartRaceEvent();
  const struct {
    RCar *car;
    int time;
    int recordKeys, bestLapTime; // after the crossing
  } crossings[] = {
      {local, 1000, 30, 0},     // the start: no lap yet
      {other, 1500, 30, 0},     // the other car's start
      {other, 40000, 30, 0},    // the other car's lap
      {local, 61000, 0, 60000}, // the local car's lap: kept, recording restarted
  };
  for (const auto &c : crossings) {
    SCOPED_TRACE(c.time);
    const int n = m->GetTrack()->GetTimeLineCount();
    for (int tl = 1; tl < n && c.time > 1500; tl++) Cross(c.car, tl, c.time - 100 * (n - tl));
    Cross(c.car, 0, c.time);
    EXPECT_EQ(m->scene->recordGhost->GetKeyCount(), c.recordKeys);
    EXPECT_EQ(m->scene->bestOfHeatGhost->GetLapTime(), c.bestLapTime);
  }
}

// The name becomes a file name in the ghosts folder: one that could lead
// out of it is refused before any file is touched.
TEST_F(GhostCommandTest, NamesThatCouldLeaveTheGhostsFolderAreRefused) {
  MakeGhosts();
  ASSERT_TRUE(GhostFileExists("velkor.ini"));
  const std::string settings = GhostReadFile("velkor.ini");
  const char *const names[] = {"../../../velkor", "../best",  "sub/best", "sub\\best", "..", "a..b",
                               "c:best",          "/tmp/best"};
  for (const char *name : names) {
    for (const char *verb : {"ghost save ", "ghost load "}) {
      const std::string line = std::string(verb) + name;
      SCOPED_TRACE(line);
      RTestHost::SetLastConsoleLine("");
      EXPECT_EQ(Run(line.c_str()), "** Ghost name '" + std::string(name).substr(0, 40) +
                                       "' refused: it must be a plain file name.\n");
    }
  }
  EXPECT_EQ(GhostReadFile("velkor.ini"), settings);
  EXPECT_FALSE(GhostFileExists("velkor.ini.ghost"));
  EXPECT_FALSE(GhostFileExists("data/tracks/oval/best.ghost"));
  EXPECT_FALSE(GhostFileExists("data/tracks/oval/ghosts/sub"));
  EXPECT_EQ(m->scene->playbackGhost->GetKeyCount(), 0);
  // A plain name with blanks and dots inside stays in the folder.
  EXPECT_EQ(Run("ghost save my lap.v2"), "Ghost file saved in track's ghosts directory.\n");
  EXPECT_TRUE(GhostFileExists("data/tracks/oval/ghosts/my lap.v2.ghost"));
}

} // namespace
