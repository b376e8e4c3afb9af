// Every hook the engine reaches upward through is installed once it has
// started: a null one would make its callers silently do nothing.
#include "engine/car/rbody.h"
#include "engine/car/rcar.h"
#include "engine/controls/rdebugstats.h"
#include "engine/core/rcontext.h"
#include "engine/manager/rmanagercommands.h"
#include "engine/manager/rmanagernetworkhooks.h"
#include "engine/manager/rmanagerrace.h"
#include "engine/manager/rmanagerscriptinghooks.h"
#include "engine/manager/rmanagerstats.h"
#include "engine/manager/rscene.h"
#include "engine/manager/tests/managertest.h"
#include "engine/network/rlaplog.h"
#include "engine/network/rlog.h"
#include "engine/network/rmultiview.h"
#include "engine/scripting/rscriptinghooks.h"
#include "engine/scripting/rscriptingworld.h"
#include "engine/track/rrace.h"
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

template <typename Manager, typename Interface> bool IsManagers(Interface &installed) {
  return dynamic_cast<Manager *>(&installed) != nullptr;
}

TEST_F(EngineManagerTest, EveryHookIsInstalledAtStartUp) {
  ASSERT_TRUE(host_->Start());
  {
    const RContextHooks &ctx = RCTX->hooks;
    Check("RContextHooks", sizeof ctx,
          {
              HOOK(ctx, consolePrint),
              HOOK(ctx, consoleAlert),
              HOOK(ctx, execCommand),
              HOOK(ctx, infoText),
              HOOK(ctx, sendCarState),
              HOOK(ctx, sendRaceEvent),
              HOOK(ctx, serverClockOffset),
              HOOK(ctx, sceneCarCount),
              HOOK(ctx, sceneCar),
              HOOK(ctx, sceneFocusCar),
              HOOK(ctx, sceneLocalCar),
              HOOK(ctx, sceneGhostCar),
              HOOK(ctx, trackSurface),
              HOOK(ctx, trackPlace),
              HOOK(ctx, trackRacingClass),
              HOOK(ctx, trackEndlessBox),
              HOOK(ctx, trackNight),
              HOOK(ctx, trackLength),
              HOOK(ctx, trackLineCount),
              HOOK(ctx, trackLine),
              HOOK(ctx, scenePaceCar),
              HOOK(ctx, sceneSetPaceCar),
              HOOK(ctx, raceCurrentLap),
              HOOK(ctx, raceDistanceToOtherCars),
              HOOK(ctx, raceProblemFade),
              HOOK(ctx, raceRemoveCar),
              HOOK(ctx, raceAddCar),
              HOOK(ctx, raceGridPosition),
              HOOK(ctx, replayRecordCar),
              HOOK(ctx, replaySkidTake),
              HOOK(ctx, replaySkidPoint),
              HOOK(ctx, replaySkidEnd),
              HOOK(ctx, replaySmoke),
              HOOK(ctx, replayCarName),
              HOOK(ctx, makeRobot),
              HOOK(ctx, makeRoute),
              HOOK(ctx, requireRelease),
              HOOK(ctx, runScript),
              HOOK(ctx, pause),
              HOOK(ctx, playAtCar),
              HOOK(ctx, playHeavyImpact),
              HOOK(ctx, physicsError),
              HOOK(ctx, sceneAddCar),
              HOOK(ctx, sceneRemoveCar),
              HOOK(ctx, raceGridCar),
              HOOK(ctx, raceGridSlotOfObject),
              HOOK(ctx, raceFindEmptyGridPosition),
              HOOK(ctx, raceSetGridSlot),
              HOOK(ctx, raceGridSlotsOfClient),
              HOOK(ctx, findParticleSystem),
              HOOK(ctx, carTexDamage),
              HOOK(ctx, sceneCamMode),
              HOOK(ctx, sceneCarCameraFlags),
              HOOK(ctx, particleAdd),
              HOOK(ctx, particleRemove),
              HOOK(ctx, multiviewParticle),
              HOOK(ctx, raceTrackDistance),
              HOOK(ctx, raceTimeLineState),
              HOOK(ctx, raceLapTime),
              HOOK(ctx, raceStartLineCrossed),
              HOOK(ctx, raceResultsAtFinish),
              HOOK(ctx, raceLapDone),
              HOOK(ctx, raceTimeLineSplit),
              HOOK(ctx, raceFreeGridPosition),
              HOOK(ctx, raceCarRemoved),
              HOOK(ctx, raceCarsChanged),
              HOOK(ctx, racePaint),
              HOOK(ctx, raceCarPlace),
              HOOK(ctx, raceCarResult),
              HOOK(ctx, sendRaceResult),
              HOOK(ctx, logRaceResult),
              HOOK(ctx, physicsFailed),
              HOOK(ctx, logSaveRun),
              HOOK(ctx, motionFeedback),
              HOOK(ctx, controlRawValue),
              HOOK(ctx, resetMotionTimers),
              HOOK(ctx, monitorProjection),
              HOOK(ctx, viewAspect),
              HOOK(ctx, sceneDetectTrackCamera),
              HOOK(ctx, sceneSetCamMode),
              HOOK(ctx, viewsValue),
              HOOK(ctx, carViewsLoad),
              HOOK(ctx, carViewsStep),
              HOOK(ctx, carViewsDelete),
              HOOK(ctx, ghostKeepBest),
              HOOK(ctx, carMovableLoad),
              HOOK(ctx, carScriptsLoad),
              HOOK(ctx, carPartsGone),
          });
  }
  // Each interface answers through the manager's object, not the "none" one.
  const std::pair<const char *, bool> managers[] = {
      {"RNetworkHooks", IsManagers<RManagerNetworkHooks>(vkNetworkHooks())},
      {"RDebugStatsHost", IsManagers<RManagerStatsHost>(RDebugStatsGetHost())},
      {"RScriptingWorld", IsManagers<RManagerScriptingWorld>(vkGetScriptingWorld())},
      {"RRaceHost", IsManagers<RManagerRaceHost>(RRace::Host())},
      {"RScriptingHooks", IsManagers<RManagerScriptingHooks>(vkScriptingHooks())},
  };
  for (const auto &[name, installed] : managers)
    EXPECT_TRUE(installed) << name << " is not the manager's";
  EXPECT_TRUE(vkHasMultiviewHost());
  EXPECT_TRUE(RLog::HasHost());
  EXPECT_TRUE(vkHasLapLogHost());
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
