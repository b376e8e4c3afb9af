// The check at the end of the manager's start: every seam the parts below
// it reach upward through, by name. A seam left to its default answers
// "nothing" without a word; the start says which ones are.
#include "engine/manager/rmanager.h"

#include "engine/controls/debug/rdebugstats.h"
#include "engine/core/vkapp.h"
#include "engine/network/rlaplog.h"
#include "engine/network/rlog.h"
#include "engine/network/rmultiview.h"
#include "engine/network/rnetworkhooks.h"
#include "engine/scripting/rscriptinghooks.h"
#include "engine/track/race/rrace.h"
#include "vaska/rigid/prigidbody.h"
#include "vaska/toolkit/pdebugpainter.h"
#include "vendax/core/log.h"

std::vector<const char *> RManager::SeamsLeftToDefault() {
  const RContext &context = *RCTX;
  const struct {
    const char *name;
    bool installed;
  } seams[] = {
      // The engine context's views (RContext::Install).
      {"RSceneView", context.HasSceneView()},
      {"RTrackView", context.HasTrackView()},
      {"RRaceView", context.HasRaceView()},
      {"RReplayRecorder", context.HasReplayRecorder()},
      {"RNetworkView", context.HasNetworkView()},
      {"RServices", context.HasServices()},
      {"RCarMakers", context.HasCarMakers()},
      {"RControlsHost", context.HasControlsHost()},
      // The folders' own interfaces.
      {"RNetworkHooks", vkHasNetworkHooks()},
      {"RDebugStatsHost", RDebugStatsHasHost()},
      {"RRaceWorld", RRace::HasWorld()},
      {"RRaceSession", RRace::HasSession()},
      {"RRaceLink", RRace::HasLink()},
      {"RRaceFades", RRace::HasFades()},
      {"RRaceLogs", RRace::HasLogs()},
      {"RScriptingHooks", vkGetScriptingHooks() != nullptr},
      {"RScriptingWorld", vkScriptingConsole().World() != nullptr},
      {"RLogHost", RLog::HasHost()},
      {"RLapLogHost", vkHasLapLogHost()},
      {"RMultiviewHost", vkHasMultiviewHost()},
      // The function pointers: the host program's, and the libraries' below.
      {"vkIsPassive", vkIsPassive != nullptr},
      {"vkGetMultiview", vkGetMultiview != nullptr},
      {"PSetDebugPainter", PHasDebugPainter()},
      {"PRigidBody::SetModelReader", PRigidBody::HasModelReader()},
  };
  std::vector<const char *> left;
  for (const auto &seam : seams)
    if (!seam.installed) left.push_back(seam.name);
  return left;
}

void RManager::ReportSeamsLeftToDefault() {
  for (const char *name : SeamsLeftToDefault())
    qwarn("RManager:Init(); %s is left to its default", name);
}
