// Every interface the engine reaches upward through is the manager's once
// it has started: a "none" one would make its callers silently do nothing.
#include "engine/car/rbody.h"
#include "engine/car/rcar.h"
#include "engine/controls/debug/rdebugstats.h"
#include "engine/controls/devices/rmotioncontrollers.h"
#include "engine/core/rcontext.h"
#include "engine/core/rscopedview.h"
#include "engine/core/vkapp.h"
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
#include "engine/track/race/rrace.h"
#include "engine/testing/rscopedvalue.h"
#include "engine/track/rtrack.h"
#include "vaska/rigid/prigidbody.h"
#include "vaska/toolkit/pdebugpainter.h"

#include <string>
#include <utility>
#include <vector>

namespace {

using mtest::EngineManagerTest;

template <typename Manager, typename Interface> bool IsManagers(Interface &installed) {
  return dynamic_cast<Manager *>(&installed) != nullptr;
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
  EXPECT_TRUE(RCTX->HasControlsHost());
  // Each interface answers through the manager's object, not the "none" one.
  const std::pair<const char *, bool> managers[] = {
      {"RNetworkHooks", IsManagers<RManagerNetworkHooks>(vkNetworkHooks())},
      {"RDebugStatsHost", IsManagers<RManagerStatsHost>(RDebugStatsGetHost())},
      {"RScriptingWorld", IsManagers<RManagerScriptingWorld>(vkGetScriptingWorld())},
      {"RRaceWorld", IsManagers<RManagerRaceHost>(RRace::World())},
      {"RRaceSession", IsManagers<RManagerRaceHost>(RRace::Session())},
      {"RRaceLink", IsManagers<RManagerRaceHost>(RRace::Link())},
      {"RRaceFades", IsManagers<RManagerRaceHost>(RRace::Fades())},
      {"RRaceLogs", IsManagers<RManagerRaceHost>(RRace::Logs())},
      {"RScriptingConsole", IsManagers<RManagerScriptingHooks>(vkScriptingConsole())},
      {"RScriptingSession", IsManagers<RManagerScriptingHooks>(vkScriptingSession())},
      {"RScriptingLinks", IsManagers<RManagerScriptingHooks>(vkScriptingLinks())},
      {"RScriptingDevices", IsManagers<RManagerScriptingHooks>(vkScriptingDevices())},
      {"RScriptingTools", IsManagers<RManagerScriptingHooks>(vkScriptingTools())},
  };
  for (const auto &[name, installed] : managers)
    EXPECT_TRUE(installed) << name << " is not the manager's";
  EXPECT_TRUE(vkHasMultiviewHost());
  EXPECT_TRUE(RLog::HasHost());
  EXPECT_TRUE(vkHasLapLogHost());
}

std::vector<std::string> SeamWarnings(const RProblems &problems) {
  std::vector<std::string> names;
  const std::string prefix = "RManager:Init(); ", suffix = " is left to its default\n";
  for (const std::string &text : problems.texts())
    if (text.rfind(prefix, 0) == 0 && text.size() > prefix.size() + suffix.size() &&
        text.compare(text.size() - suffix.size(), suffix.size(), suffix) == 0)
      names.push_back(text.substr(prefix.size(), text.size() - prefix.size() - suffix.size()));
  return names;
}

// The start ends with one check over every seam the parts below the manager
// reach upward through: each one nothing but its default answers is named
// in a warning. Started as a race, the engine needs every one but the host
// program's two, which this host leaves unset to see them named: unset,
// the engine is never passive and has no multiview system, as a race on one
// machine wants.
TEST_F(EngineManagerTest, TheStartWarnsOfEachSeamLeftToItsDefaultByName) {
  {
    // Nothing installed yet, the libraries' hooks taken back too: every seam.
    RScopedValue passive(vkIsPassive, nullptr);
    RScopedValue multiview(vkGetMultiview, nullptr);
    const PDebugPainter painter = PSetDebugPainter(nullptr);
    RScopeExit painterBack([painter] { PSetDebugPainter(painter); });
    const PRigidBody::ModelReader reader = PRigidBody::SetModelReader(nullptr);
    RScopeExit readerBack([reader] { PRigidBody::SetModelReader(reader); });
    const std::vector<const char *> all = RManager::SeamsLeftToDefault();
    EXPECT_EQ(std::vector<std::string>(all.begin(), all.end()),
              (std::vector<std::string>{
                  "RSceneView",      "RTrackView",       "RRaceView",
                  "RReplayRecorder", "RNetworkView",     "RServices",
                  "RCarMakers",      "RControlsHost",    "RNetworkHooks",
                  "RDebugStatsHost", "RRaceWorld",       "RRaceSession",
                  "RRaceLink",       "RRaceFades",       "RRaceLogs",
                  "RScriptingHooks", "RScriptingWorld",  "RLogHost",
                  "RLapLogHost",     "RMultiviewHost",   "vkIsPassive",
                  "vkGetMultiview",  "PSetDebugPainter", "PRigidBody::SetModelReader"}));
  }
  // Started as a race by its host program: none left.
  {
    RProblems problems;
    ASSERT_TRUE(host_->Start(0));
    EXPECT_EQ(SeamWarnings(problems), std::vector<std::string>{});
  }
  // A host that sets neither of the host program's hooks.
  host_.reset();
  RTestHost::Options bare;
  bare.programHooks = false;
  host_ = std::make_unique<RTestHost>(bare);
  RProblems problems;
  ASSERT_TRUE(host_->Start(0));
  EXPECT_EQ(SeamWarnings(problems), (std::vector<std::string>{"vkIsPassive", "vkGetMultiview"}));

  // A seam taken away after the start is named by the next check.
  RScopedView<RControlsHost> noControls(nullptr);
  const std::vector<const char *> left = RManager::SeamsLeftToDefault();
  EXPECT_EQ(std::vector<std::string>(left.begin(), left.end()),
            (std::vector<std::string>{"RControlsHost", "vkIsPassive", "vkGetMultiview"}));
}

// The controls reach the manager through its controls' host, which answers
// from the manager it was made with and goes with it.
TEST_F(EngineManagerTest, TheControlsHostAnswersFromItsManagerAndGoesWithIt) {
  ASSERT_TRUE(host_->Start());
  RManager *m = host_->GetManager();
  RControlsHost &controls = RCTX->ControlsHost();
  ASSERT_NE(m->controllerEngine, nullptr);
  ASSERT_NE(m->smallFont, nullptr);
  EXPECT_EQ(controls.LiveViewEngine(), m->controllerEngine);
  EXPECT_EQ(controls.LiveViewFont(), m->smallFont);
  RExternalMotion motion;
  EXPECT_FALSE(controls.ExternalMotion(&motion)) << "the physics bridge is off";
  host_->DeleteManager();
  EXPECT_FALSE(RCTX->HasControlsHost());
}

// The loaded track's racing class puts every car of a rally on the first
// grid place; its endless box brings a car that leaves it back across.
TEST_F(EngineManagerTest, CarsFollowTheLoadedTracksRacingClassAndEndlessBox) {
  ASSERT_TRUE(host_->Start());
  RManager *m = host_->GetManager();
  ASSERT_TRUE(m->LoadTrack("oval", nullptr));
  RTrack *track = m->GetTrack();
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
