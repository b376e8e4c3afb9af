// The manager's answers to the parts below it, each made with the manager
// it serves when the start installs it (RManager::InstallContextHooks). They
// go with the manager, after its teardown has taken each one back.
#pragma once

#include <memory>

class RCarMakers;
class RLapLogHost;
class RLogHost;
class RManager;
class RManagerRaceHost;
class RManagerNetworkHooks;
class RManagerScriptingHooks;
class RManagerStatsHost;
class RNetworkView;
class RReplayRecorder;
class RSceneView;
class RServices;
class RTrackView;

struct RManagerHooks {
  explicit RManagerHooks(RManager &manager);
  ~RManagerHooks();
  std::unique_ptr<RServices> services;
  std::unique_ptr<RCarMakers> carMakers;
  std::unique_ptr<RSceneView> sceneView;
  std::unique_ptr<RTrackView> trackView;
  std::unique_ptr<RNetworkView> networkView;
  std::unique_ptr<RReplayRecorder> replayRecorder;
  std::unique_ptr<RLogHost> logHost;
  std::unique_ptr<RManagerStatsHost> statsHost;
  std::unique_ptr<RManagerScriptingHooks> scriptingHooks;
  std::unique_ptr<RManagerRaceHost> raceHost;
  std::unique_ptr<RLapLogHost> lapLogHost;
  std::unique_ptr<RManagerNetworkHooks> networkHooks;
};
