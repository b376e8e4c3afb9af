// Every hook the engine reaches upward through is installed once it has
// started: a null one would make its callers silently do nothing.
#include "engine/car/rbody.h"
#include "engine/car/rcar.h"
#include "engine/controls/rdebugstats.h"
#include "engine/core/rcontext.h"
#include "engine/manager/rscene.h"
#include "engine/manager/tests/managertest.h"
#include "engine/network/rlaplog.h"
#include "engine/network/rlog.h"
#include "engine/network/rmultiview.h"
#include "engine/network/rnetworkhooks.h"
#include "engine/scripting/rscriptinghooks.h"
#include "engine/scripting/rscriptingworld.h"
#include "engine/track/rrace.h"
#include "engine/track/rracehost.h"
#include "engine/track/rtrack.h"

#include <string>
#include <utility>
#include <vector>

namespace {

using mtest::EngineManagerTest;

using Hooks = std::vector<std::pair<const char *, bool>>;

#define HOOK(table, name) Hooks::value_type(#name, (table).name != nullptr)

// A table lists all its members, so one added later has to be named here.
void Check(const char *table, size_t size, const Hooks &hooks) {
  SCOPED_TRACE(table);
  EXPECT_EQ(hooks.size() * sizeof(void *), size) << "the table has a hook this test does not name";
  std::string missing;
  for (const auto &[name, installed] : hooks)
    if (!installed) missing += std::string(missing.empty() ? "" : ", ") + name;
  EXPECT_EQ(missing, "") << "null hooks in " << table;
}

TEST_F(EngineManagerTest, EveryHookIsInstalledAtStartUp) {
  ASSERT_TRUE(host_->Start());
  // The views of the engine context are the manager's, not the "none" ones.
  EXPECT_TRUE(RCTX->HasSceneView());
  EXPECT_TRUE(RCTX->HasTrackView());
  EXPECT_TRUE(RCTX->HasRaceView());
  EXPECT_TRUE(RCTX->HasReplayRecorder());
  EXPECT_TRUE(RCTX->HasNetworkView());
  EXPECT_TRUE(RCTX->HasServices());
  EXPECT_TRUE(RCTX->HasCarMakers());
  {
    const RNetworkHooks &net = vkNetworkHooks();
    Check("RNetworkHooks", sizeof net,
          {
              HOOK(net, hasTrack),
              HOOK(net, breakGame),
              HOOK(net, profile),
              HOOK(net, paintFrame),
              HOOK(net, execRemoteCommand),
              HOOK(net, raceEvent),
              HOOK(net, nextGrid),
              HOOK(net, packSharedVariables),
              HOOK(net, unpackSharedVariables),
              HOOK(net, multiviewSlavesReady),
              HOOK(net, trackLineCount),
              HOOK(net, trackLineEnds),
              HOOK(net, bindDriver),
              HOOK(net, setInitialCamera),
              HOOK(net, loadState),
              HOOK(net, multiviewSendNewCar),
              HOOK(net, printGrid),
              HOOK(net, statsJoin),
              HOOK(net, makeGhostCar),
          });
  }
  const RScriptingHooks *scripting = vkGetScriptingHooks();
  ASSERT_NE(scripting, nullptr);
  {
    const RScriptingHooks &scr = *scripting;
    Check("RScriptingHooks", sizeof scr,
          {
              HOOK(scr, console),
              HOOK(scr, screenHeight),
              HOOK(scr, screenWidth),
              HOOK(scr, hasTrack),
              HOOK(scr, gameState),
              HOOK(scr, pause),
              HOOK(scr, isPaused),
              HOOK(scr, startSlaves),
              HOOK(scr, stopSlaves),
              HOOK(scr, switchAutoJoinHost),
              HOOK(scr, sendToSlaves),
              HOOK(scr, sendCommandToClients),
              HOOK(scr, sendChat),
              HOOK(scr, controllerEngine),
              HOOK(scr, board),
              HOOK(scr, tyreAnalysis),
              HOOK(scr, netPhysics),
              HOOK(scr, liveView),
              HOOK(scr, timeOfDayEditor),
              HOOK(scr, analyzer),
              HOOK(scr, timeOfDayCurves),
              HOOK(scr, track),
              HOOK(scr, ghost),
              HOOK(scr, signalGraph),
              HOOK(scr, playMovie),
              HOOK(scr, world),
              HOOK(scr, replaceTrack),
              HOOK(scr, reloadControls),
              HOOK(scr, setLevelTuningSet),
              HOOK(scr, safetyBad),
              HOOK(scr, exportDARAB),
              HOOK(scr, telemetryLog),
              HOOK(scr, scriptManager),
              HOOK(scr, loadScripts),
              HOOK(scr, resetRace),
              HOOK(scr, network),
          });
  }
  ASSERT_NE(scripting->world, nullptr);
  {
    const RScriptingWorld &world = *scripting->world;
    Check("RScriptingWorld", sizeof world,
          {
              HOOK(world, setSunny),         HOOK(world, setRain),
              HOOK(world, setSnow),          HOOK(world, setThunder),
              HOOK(world, setClouds),        HOOK(world, setCloudHeight),
              HOOK(world, setCloudSpeed),    HOOK(world, setSunAzimuth),
              HOOK(world, setSunDirectionX), HOOK(world, setSunColour),
              HOOK(world, setFastTime),      HOOK(world, setFlare),
              HOOK(world, setTimeOfDay),     HOOK(world, selectCamera),
              HOOK(world, currentCarCamera), HOOK(world, loadGlobalViews),
              HOOK(world, saveTrackMap),     HOOK(world, resetRace),
              HOOK(world, resetCar),         HOOK(world, clearScreen),
              HOOK(world, showImage),        HOOK(world, rerenderEnvMap),
              HOOK(world, reloadParticles),  HOOK(world, playSample),
          });
  }
  {
    const RRaceHost &race = RRace::Host();
    Check("RRaceHost", sizeof race,
          {
              HOOK(race, track),
              HOOK(race, timeLineCrossed),
              HOOK(race, controllersEngaged),
              HOOK(race, engageControllers),
              HOOK(race, restControllers),
              HOOK(race, isRaceServer),
              HOOK(race, hasServerLink),
              HOOK(race, clientCount),
              HOOK(race, client),
              HOOK(race, multiviewSlavesReady),
              HOOK(race, sendCommand),
              HOOK(race, sendText),
              HOOK(race, sendNextGrid),
              HOOK(race, objectIDBase),
              HOOK(race, requestNewCar),
              HOOK(race, sendRemoveCar),
              HOOK(race, splashShowing),
              HOOK(race, splashTime),
              HOOK(race, foreground),
              HOOK(race, setMasterVolume),
              HOOK(race, audioVolume),
              HOOK(race, isGameBroken),
              HOOK(race, breakGameHard),
              HOOK(race, resetRace),
              HOOK(race, resetCar),
              HOOK(race, paintBlack),
              HOOK(race, paintLastImage),
              HOOK(race, lapLog),
              HOOK(race, lapLine),
              HOOK(race, lapMarker),
              HOOK(race, raceEndLine),
              HOOK(race, lastRace),
              HOOK(race, statsEventStart),
              HOOK(race, statsSessionStart),
              HOOK(race, statsLap),
              HOOK(race, statsSessionEnd),
              HOOK(race, statsEventEnd),
              HOOK(race, driverName),
          });
  }
  EXPECT_TRUE(vkHasMultiviewHost());
  EXPECT_TRUE(RLog::HasHost());
  EXPECT_TRUE(vkHasLapLogHost());
  {
    const RDebugStatsHost &stats = RDebugStatsGetHost();
    Check("RDebugStatsHost", sizeof stats,
          {
              HOOK(stats, controllerEngine),
              HOOK(stats, paused),
              HOOK(stats, fpsRange),
              HOOK(stats, resetFpsRange),
              HOOK(stats, physicsAsync),
              HOOK(stats, physicsIteration),
              HOOK(stats, physicsTarget),
              HOOK(stats, profileUpdate),
              HOOK(stats, profilePercentage),
              HOOK(stats, trackName),
              HOOK(stats, sun),
              HOOK(stats, trackCamera),
              HOOK(stats, directorCamera),
              HOOK(stats, replay),
              HOOK(stats, paintNetwork),
              HOOK(stats, ghost),
              HOOK(stats, cameraIndex),
              HOOK(stats, board),
              HOOK(stats, performanceCounters),
          });
  }
}

// The loaded track's racing class puts every car of a rally on the first
// grid place; its endless box brings a car that leaves it back across.
TEST_F(EngineManagerTest, CarsFollowTheLoadedTracksRacingClassAndEndlessBox) {
  ASSERT_TRUE(host_->Start());
  RManager *m = host_->GetManager();
  ASSERT_TRUE(m->LoadTrack("oval", nullptr));
  RTrack *track = m->track;
  ASSERT_GE(track->GetGridCount(), 2);
  RCar *leader = new RCar("coupe", 0), *rival = new RCar("coupe", 0);
  for (RCar *car : {leader, rival}) {
    ASSERT_TRUE(car->Load());
    ASSERT_TRUE(m->scene->AddCar(car));
  }
  ASSERT_EQ(rival->index, 1);
  for (const auto &[racingClass, gridPlace] : {std::pair{0, 1}, std::pair{1, 0}}) {
    SCOPED_TRACE(racingClass);
    track->racingClass = racingClass;
    rival->WarpToRacePositionGrid();
    const DVector3 expected = track->GetGridPos(gridPlace).from;
    EXPECT_NEAR(rival->resetPosition.x, expected.x, 1e-4f);
    EXPECT_NEAR(rival->resetPosition.z, expected.z, 1e-4f);
  }

  const float x = rival->body->position.x;
  EXPECT_FALSE(rival->WrapIntoEndlessBox()); // the oval has none
  track->endlessMin = DVector3(x - 1, -1000, -1000);
  track->endlessMax = DVector3(x - 0.5f, 1000, 1000);
  track->endlessSize = track->endlessMax - track->endlessMin;
  EXPECT_TRUE(rival->WrapIntoEndlessBox());
  EXPECT_NEAR(rival->body->position.x, x - 0.5f, 1e-4f);
}

} // namespace
