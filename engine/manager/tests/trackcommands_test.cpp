// The console's track commands on the engine with the sample tracks: line ->
// what changed -> what the console said. Switching and reloading the track
// (the fallback, a fallback that fails too, names outside the tracks
// folder, the same with the steps on their thread), moving, saving,
// smoothing and spacing the road splines, the lidar moves and conversion,
// the movable objects' commands and a DOF file optimised in place.
#include "engine/car/rbody.h"
#include "engine/car/rcar.h"
#include "engine/car/rsurfaceinfo.h"
#include "engine/car/rwheel.h"
#include "engine/core/rtime.h"
#include "engine/manager/rphysics.h"
#include "engine/manager/rscene.h"
#include "engine/manager/tests/managertest.h"
#include "engine/scripting/rconsole.h"
#include "engine/testing/rcommandoutput.h"
#include "engine/track/ranimated.h"
#include "engine/track/rlidar.h"
#include "engine/track/rmovablebodylist.h"
#include "engine/track/rsplinerep.h"
#include "engine/track/rtrack.h"
#include "kzm/dof/tests/dofbytes.h"
#include "vendax/core/qinfo.h"
#include "vendax/core/tests/support.h"

#include <cmath>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

namespace {

using mtest::EngineManagerTest;
using mtest::Problems;
using Lines = std::vector<std::string>;
namespace fs = std::filesystem;

// Starts the engine without a track, so each test loads the one it needs. Tests change and delete
// track folders only in the host's own tree.
class TrackCommandsTest : public EngineManagerTest {
protected:
  void SetUp() override {
    EngineManagerTest::SetUp();
    // A skip in the base set-up returns only from that function, so it has to be asked for here
    // before the host is used.
    if (IsSkipped()) return;
    Start("");
  }
  void Start(const std::string &settings) {
    host_->WriteSettings("console.maxline=30\nlimits.max_sim_time_per_frame=200\n" + settings);
    ASSERT_TRUE(host_->Start());
    m_ = host_->GetManager();
  }
  // Needs a loaded track, whose grid takes the car. The car is handed to the scene and not deleted
  // here. The checks are EXPECT because ASSERT can't be used in a function that returns a value.
  RCar *AddCar() {
    RCar *car = new RCar("coupe", 0);
    EXPECT_TRUE(car->Load());
    EXPECT_TRUE(m_->scene->AddCar(car));
    car->WarpToGridOrPit(0, 0);
    return car;
  }
  // No track gives an empty name, so a missing track compares as a plain mismatch instead of a
  // null access.
  std::string TrackName() const { return m_->GetTrack() ? m_->GetTrack()->GetName() : ""; }
  // The track's folder in the host's tree.
  std::string TrackDir(const std::string &name) const { return host_->Path("data/tracks/" + name); }

  RManager *m_ = nullptr;
};

TEST_F(TrackCommandsTest, SwitchingFallsBackAndAFailedFallbackLeavesNoTrack) {
  ASSERT_TRUE(m_->LoadTrack("oval", nullptr));
  // The copy is what gets renamed and deleted further down; oval itself must stay whole, as the
  // end of the test loads it again.
  fs::copy(TrackDir("oval"), TrackDir("oval2"), fs::copy_options::recursive);
  struct Case {
    const char *line;
    std::vector<std::string> said; // among the console's lines
    const char *track;             // after the line; "" for none
    const char *logged;            // the error in the log, or null
  } cases[] = {
      {"track load strip", {}, "strip", nullptr},
      // As written: the old track comes back.
      {"track load nowhere",
       {"'track load' failed for track 'nowhere'\n"},
       "strip",
       "'track load' failed for track 'nowhere'"},
      {"track load ../oval",
       {"** Track name '../oval' refused: it must be a plain folder name.\n"},
       "strip",
       nullptr},
      {"track load oval/../strip",
       {"** Track name 'oval/../strip' refused: it must be a plain folder name.\n"},
       "strip",
       nullptr},
      {"track load oval2", {}, "oval2", nullptr},
      {"reload track", {}, "oval2", nullptr},
  };
  // The lines run in order on one engine, each starting from the track the line before left. That
  // is why the failed load of 'nowhere' is expected to end on strip.
  for (const Case &c : cases) {
    SCOPED_TRACE(c.line);
    Problems problems;
    const RTrack *before = m_->GetTrack();
    const Lines said = RCommandOutput(c.line);
    for (const std::string &s : c.said) EXPECT_TRUE(RSaid(said, s)) << s;
    EXPECT_EQ(TrackName(), c.track);
    // Searching backwards from position 0 can match only at the start, so this picks the refused
    // names. Only for them must the track object be the same one: a failed load also ends on the
    // old name, but by loading that track again.
    if (c.said.size() && c.said[0].rfind("** Track name", 0) == 0) {
      EXPECT_EQ(m_->GetTrack(), before) << "untouched";
    }
    if (c.logged) {
      EXPECT_TRUE(problems.contains(c.logged)) << problems.all();
    }
    EXPECT_FALSE(RSaid(said, RNotUnderstood(c.line)));
  }

  // The folder gone: the reload fails and leaves no track, not a broken one.
  fs::rename(TrackDir("oval2"), TrackDir("oval2.gone"));
  Lines said = RCommandOutput("reload track");
  EXPECT_TRUE(RSaid(said, "'reload track' failed for track 'oval2'\n"));
  EXPECT_EQ(m_->GetTrack(), nullptr);
  // The track's commands are gone with it.
  said = RCommandOutput("track load oval");
  EXPECT_EQ(said, Lines{RNotUnderstood("track load oval")});

  // A switch whose way back fails as well.
  fs::rename(TrackDir("oval2.gone"), TrackDir("oval2"));
  // With no track the console no longer knows the track commands, so the manager is called
  // directly to get one back.
  ASSERT_TRUE(m_->LoadTrack("oval2", nullptr));
  RCar *car = AddCar();
  // Deleting the folder of the loaded track makes both loads fail: 'nowhere' does not exist, and
  // the old track can't be read again.
  fs::remove_all(TrackDir("oval2"));
  said = RCommandOutput("track load nowhere");
  EXPECT_TRUE(RSaid(said, "'track load' failed for track 'nowhere'\n"));
  EXPECT_TRUE(RSaid(said, "Reloading old track didn't work - we're probably about to crash\n"));
  EXPECT_EQ(m_->GetTrack(), nullptr);
  // The wheels keep plain pointers to surfaces of the track, so they have to be cleared when it
  // goes; the run below steps the car with no track at all.
  for (int w = 0; w < car->wheelCount; w++)
    EXPECT_EQ(car->wheel[w]->surfaceInfo.surface, nullptr)
        << "nothing of the deleted track under wheel " << w;
  // The engine goes on without a track, and takes the next one.
  m_->Pause(false);
  host_->RunFor(200);
  ASSERT_TRUE(m_->LoadTrack("oval", nullptr));
  car->WarpToGridOrPit(0, 0);
  // The height is taken right after the warp, so the comparison shows whether the car rests on the
  // new road or falls through it.
  const float y = car->body->position.y;
  host_->RunFor(500);
  EXPECT_NEAR(car->body->position.y, y, 1.0f) << "standing on the new track";
}

TEST_F(TrackCommandsTest, AReloadReadsTheTrackAfreshAndTheWheelsForgetTheOldOne) {
  ASSERT_TRUE(m_->LoadTrack("oval", nullptr));
  RCar *car = AddCar();
  m_->Pause(false);
  host_->RunFor(300);
  // Without a surface here the null check after the reload would prove nothing.
  ASSERT_NE(car->wheel[0]->surfaceInfo.surface, nullptr);
  // Paused, so that no step can find a new surface between the reload and the check that the old
  // ones are forgotten.
  m_->Pause(true);
  RSplineLine *line = m_->GetTrack()->GetSplineRep()->GetLine(3);
  // Kept as a number because the reload replaces the track and with it this line; the line has to
  // be fetched again afterwards.
  const float y = line->cp0.y;
  // Raised in memory only and never saved, so a reload that really reads the file brings the old
  // height back.
  line->cp0.y += 7;
  EXPECT_TRUE(RCommandOutput("reload track").empty());
  EXPECT_FLOAT_EQ(m_->GetTrack()->GetSplineRep()->GetLine(3)->cp0.y, y)
      << "read from its file again";
  for (int w = 0; w < car->wheelCount; w++)
    EXPECT_EQ(car->wheel[w]->surfaceInfo.surface, nullptr) << w;
  m_->Pause(false);
  host_->RunFor(300);
  EXPECT_NE(car->wheel[0]->surfaceInfo.surface, nullptr) << "found on the new one";
}

// The same switches while the steps run on their thread, between frames.
class TrackCommandsAsyncTest : public TrackCommandsTest {
protected:
  // Calls the base fixture's set-up and not the parent's, which would already start the host
  // without the setting for threaded steps.
  void SetUp() override {
    EngineManagerTest::SetUp();
    if (IsSkipped()) return;
    Start("physics.async=1\n");
  }
};

TEST_F(TrackCommandsAsyncTest, TheStepsGoOnAcrossEverySwitch) {
  ASSERT_TRUE(m_->physics->IsAsync());
  ASSERT_TRUE(m_->LoadTrack("oval", nullptr));
  RCar *car = AddCar();
  m_->Pause(true);
  m_->Pause(false); // with a track: the thread starts
  ASSERT_TRUE(m_->physics->IsRunning());
  int simTime = 0;
  // The failing load is among the switches on purpose: strip comes back, so there is a track after
  // every line. The last two lines leave oval, the name checked at the end.
  for (const char *line : {"track load strip", "reload track", "track load nowhere",
                           "track load oval", "reload track"}) {
    SCOPED_TRACE(line);
    host_->RunFor(100);
    // Compared with the time seen in the round before, so every round shows that the steps went on
    // after the previous command.
    EXPECT_GT(m_->time->GetSimTime(), simTime);
    simTime = m_->time->GetSimTime();
    RCommandOutput(line);
    ASSERT_NE(m_->GetTrack(), nullptr);
    // The ground under the car has changed with the track, so it is put on the new grid before the
    // next steps.
    car->WarpToGridOrPit(0, 0);
  }
  const float y = car->body->position.y;
  host_->RunFor(300);
  EXPECT_NEAR(car->body->position.y, y, 1.0f);
  EXPECT_STREQ(m_->GetTrack()->GetName(), "oval");
}

TEST_F(TrackCommandsTest, SplinesMoveSaveSmoothAndSpace) {
  ASSERT_TRUE(m_->LoadTrack("oval", nullptr));
  EXPECT_EQ(RCommandOutput("spline move 0.5"), Lines{"No focus car.\n"});
  RCar *car = AddCar();
  m_->Pause(false);
  host_->RunFor(300);
  m_->Pause(true);
  RSurfaceInfo &under = car->wheel[0]->surfaceInfo;
  ASSERT_TRUE(under.flags & RSurfaceInfo::SPLINE_HIT);
  const int s = under.triangleIndex;

  // Off the road splines.
  const RSurfaceInfo kept = under;
  under.flags &= ~RSurfaceInfo::SPLINE_HIT;
  EXPECT_EQ(RCommandOutput("spline move 0.5"), Lines{"No current spline.\n"});
  // The whole record is put back, flag included, so that the next command finds its spline again.
  under = kept;

  RSplineRep *splines = m_->GetTrack()->GetSplineRep();
  RSplineLine *line = splines->GetLine(s / 2);
  // Copies, because the command moves the line's own points in place.
  const DVector3 cp0 = line->cp0, cp1 = line->cp1;
  // Where the road is at the middle of the line, seen from above.
  const DVector3 middle = (cp0 + cp1) * 0.5f;
  // Asks the track itself for the road, from 10 above the middle to 10 below it, so a road raised
  // by 0.5 is still met.
  auto roadHeight = [&]() {
    RSurfaceInfo info;
    m_->GetTrack()->GetSurfaceInfo(middle + DVector3(0, 10, 0), DVector3(0, -20, 0), &info);
    return info.position.y;
  };
  const float road = roadHeight();
  EXPECT_EQ(RCommandOutput("spline move 0.5"),
            Lines{"Spline " + std::to_string(s) + " moved 0.50\n"});
  EXPECT_FLOAT_EQ(line->cp0.y, cp0.y + 0.5f);
  EXPECT_FLOAT_EQ(line->cp1.y, cp1.y + 0.5f);
  EXPECT_FLOAT_EQ(line->cp0.x, cp0.x);
  // Both ends rise by 0.5 and so does the middle. Changed control points alone would not be
  // enough: the surface query must use the moved road too.
  EXPECT_NEAR(roadHeight(), road + 0.5f, 0.01f) << "the wheels find the road where it is now";

  EXPECT_EQ(RCommandOutput("spline save"), Lines{"Splines saved.\n"});
  QInfo saved((TrackDir("oval") + "/spline.ini").c_str());
  float point[3];
  // Read from the file on disk, not from memory; the height is the second of the three numbers.
  saved.GetFloats(("line" + std::to_string(s / 2) + ".cp0").c_str(), 3, point, nullptr);
  EXPECT_NEAR(point[1], cp0.y + 0.5f, 1e-4f);
  EXPECT_EQ(saved.GetInt("lines.count", 0), splines->GetLineCount());

  // Smoothing pulls the raised line back towards its neighbours.
  EXPECT_EQ(RCommandOutput("spline squeeze 2"), Lines{"Squeezing spline by 2.00\n"});
  // Only the direction is checked: how far the line drops depends on its neighbours.
  EXPECT_LT(line->cp0.y, cp0.y + 0.5f);

  EXPECT_EQ(RCommandOutput("spline space 1"),
            Lines{"Spacing spline by 1.00 (see output file, but where?)\n"});
  // The spaced lines are written to a file of their own, and their count is compared with that of
  // the splines in memory.
  QInfo spaced(host_->Path(RSplineRep::EXPORT_FILE).c_str());
  EXPECT_GT(spaced.GetInt("lines.count", 0), splines->GetLineCount())
      << "lines put between far neighbours";
}

// An RLD file of points (x, y, z), Z up as scanned.
std::string Rld(const std::vector<float> &xyz) {
  doftest::Bytes b;
  // The header's count is in points, three floats each, so six floats give 2. The list must hold
  // whole points, or the count would round down while all the floats are still written.
  b.id("RLD0").id("HEAD").i32(int32_t(xyz.size() / 3)).id("DATA");
  for (float f : xyz) b.f32(f);
  return b.s;
}

TEST_F(TrackCommandsTest, LidarMovesAddUpAndTheScansConvert) {
  // Written before the track is loaded, since the scan is read along with it.
  vtest::WriteFileBytes(TrackDir("oval") + "/track.rld", Rld({1, 2, 3, 4, 5, 6}));
  ASSERT_TRUE(m_->LoadTrack("oval", nullptr));
  RLidar *lidar = m_->GetTrack()->GetLidar();
  ASSERT_EQ(lidar->GetPointCount(), 2);
  // The start is taken from the loaded point and not from the file's 1, 2, 3, so the test does not
  // depend on how the axes are turned on loading.
  const float x = lidar->GetPoint(0)[0], y = lidar->GetPoint(0)[1], z = lidar->GetPoint(0)[2];
  struct Case {
    const char *line, *said;
  } cases[] = {
      {"lidar movex 1.5", "Total Lidar move: 1.500000, 0.000000, 0.000000\n"},
      {"lidar movex 1.5", "Total Lidar move: 3.000000, 0.000000, 0.000000\n"},
      {"lidar movey -1", "Total Lidar move: 3.000000, -1.000000, 0.000000\n"},
      {"lidar movez 0.25", "Total Lidar move: 3.000000, -1.000000, 0.250000\n"},
  };
  // The reply gives the sum of all moves so far, not the last one: two moves of 1.5 make 3.0. The
  // cases therefore depend on their order.
  for (const Case &c : cases) EXPECT_EQ(RCommandOutput(c.line), Lines{c.said}) << c.line;
  EXPECT_FLOAT_EQ(lidar->GetPoint(0)[0], x + 3);
  EXPECT_FLOAT_EQ(lidar->GetPoint(0)[1], y - 1);
  EXPECT_FLOAT_EQ(lidar->GetPoint(0)[2], z + 0.25f);

  // The scans' text blocks, recentred about their middle and loaded.
  fs::create_directories(TrackDir("oval") + "/xyz");
  vtest::WriteFileBytes(TrackDir("oval") + "/xyz/block000001.xyz", "10 20 30\n12 22 32\n");
  vtest::WriteFileBytes(TrackDir("oval") + "/xyz/block000002.xyz", "14 24 34\n");
  EXPECT_EQ(RCommandOutput("lidar convert"), Lines{"Converting Lidar...\n"});
  // The x values 10, 12 and 14 have their middle at 12 and become -2, 0 and 2; y about 22 and z
  // about 32 give the same. The earlier moves do not carry over to the new points.
  ASSERT_EQ(lidar->GetPointCount(), 3);
  for (int i = 0; i < 3; i++)
    for (int c = 0; c < 3; c++)
      EXPECT_FLOAT_EQ(lidar->GetPoint(i)[c], float(2 * i - 2)) << i << " " << c;
  EXPECT_TRUE(fs::exists(TrackDir("oval") + "/xyz/points_relocated.rld"));
}

// A movable object that keeps what it was told.
struct Recorder : RAnimatedVoid {
  Recorder(const char *name, int inGroup) : RAnimatedVoid(name) { group = inGroup; }
  void Command(const char *text) override { commands.push_back(text); }
  void Reset(const DMatrix4 *parent) override {
    // Counted and then passed on, so the object still resets as its base class does.
    resets++;
    RAnimatedVoid::Reset(parent);
  }
  std::vector<std::string> commands;
  int resets = 0;
};

TEST_F(TrackCommandsTest, AnicmdReachesTheMovableObjectsOfAGroup) {
  ASSERT_TRUE(m_->LoadTrack("oval", nullptr));
  RMovableBodyList *list = m_->GetTrack()->GetMovables();
  ASSERT_NE(list, nullptr);
  // Both are handed to the list and not deleted here; the pointers are kept to read what was
  // recorded.
  auto *door = new Recorder("door", 1), *gate = new Recorder("gate", 2);
  ASSERT_TRUE(list->Add(door));
  ASSERT_TRUE(list->Add(gate));
  struct Case {
    const char *line;
    // Running totals since the start of the test, not what one line adds.
    std::vector<std::string> door, gate;
    int doorResets, gateResets;
  } cases[] = {
      {"anicmd 1 open 90", {"open 90"}, {}, 0, 0},
      {"anicmd 2 close", {"open 90"}, {"close"}, 0, 0},
      {"anicmd 2 reset", {"open 90"}, {"close"}, 0, 2}, // around the settling update
      {"anicmd reset", {"open 90"}, {"close"}, 2, 4},
      {"anicmd 3 open", {"open 90"}, {"close"}, 2, 4},
  };
  // The group number is taken off, so a member gets just "open 90". A reset arrives as calls of
  // Reset, never as text, and without a number it reaches every group. A group with no members is
  // no error and says nothing.
  for (const Case &c : cases) {
    SCOPED_TRACE(c.line);
    EXPECT_TRUE(RCommandOutput(c.line).empty());
    EXPECT_EQ(door->commands, c.door);
    EXPECT_EQ(gate->commands, c.gate);
    EXPECT_EQ(door->resets, c.doorResets);
    EXPECT_EQ(gate->resets, c.gateResets);
  }
}

TEST_F(TrackCommandsTest, OptimizeDofRewritesOnlyAFileItShrinks) {
  const std::string unoptimised = doftest::Unoptimised();
  vtest::WriteFileBytes(host_->Path("m.dof"), unoptimised);
  vtest::WriteFileBytes(host_->Path("bad.dof"), "DOF1 not a model");
  // The start of the file stays valid and only the last 40 bytes are missing, so the damage shows
  // only when the reader reaches the end.
  const std::string cut = unoptimised.substr(0, unoptimised.size() - 40);
  vtest::WriteFileBytes(host_->Path("cut.dof"), cut);
  // The order matters: the fourth line shrinks the file, and the fifth runs on that result and
  // finds nothing left to remove.
  struct Case {
    const char *line;
    const char *said;
  } cases[] = {
      {"optimize_dof nothere.dof", "Could not open 'nothere.dof'\n"},
      {"optimize_dof bad.dof", "Could not import 'bad.dof'\n"},
      // Read as far as it goes, it would lose the rest if written back.
      {"optimize_dof cut.dof", "Could not import 'cut.dof'\n"},
      {"optimize_dof m.dof",
       "2 indices equalized, 1 vertices, 1 bursts and 1 materials removed.\n"},
      {"optimize_dof m.dof",
       "0 indices equalized, 0 vertices, 0 bursts and 0 materials removed.\n"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.line);
    const std::string before = vtest::ReadFileBytes(host_->Path("m.dof"));
    const auto stamp = fs::last_write_time(host_->Path("m.dof"));
    EXPECT_EQ(RCommandOutput(c.line), Lines{c.said});
    // Picks the last case by its text. The index is tied to the table, so a case added before it
    // moves it.
    if (!strcmp(c.said, cases[4].said)) {
      EXPECT_EQ(vtest::ReadFileBytes(host_->Path("m.dof")), before)
          << "an optimal file keeps its bytes";
      EXPECT_EQ(fs::last_write_time(host_->Path("m.dof")), stamp) << "and is not written at all";
    }
  }
  // Checked after all the lines: the good file did shrink, while the two that could not be
  // imported still have their bytes.
  EXPECT_LT(vtest::ReadFileBytes(host_->Path("m.dof")).size(), unoptimised.size());
  EXPECT_EQ(vtest::ReadFileBytes(host_->Path("bad.dof")), "DOF1 not a model");
  EXPECT_EQ(vtest::ReadFileBytes(host_->Path("cut.dof")), cut);
  // No temporary is left beside it.
  int files = 0;
  // Any name containing m.dof counts, so a leftover with something added before or after it would
  // make the sum more than 1. The other two models do not match.
  for (const auto &e : fs::directory_iterator(host_->GetRoot()))
    files += e.path().filename().string().find("m.dof") != std::string::npos;
  EXPECT_EQ(files, 1);
}

} // namespace
