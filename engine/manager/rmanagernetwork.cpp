// The multiplayer transport: made at Init with its server when this machine
// is the race server, handed the manager's services, and taken down first
// at teardown. Every machine runs a client, so a race of one player goes
// through the same server on 127.0.0.1.
#include "engine/manager/rmanager.h"

#include "engine/core/rsteplock.h"
#include "engine/network/rnetwork.h"
#include "engine/network/rnetworkhooks.h"
#include "engine/scripting/rprofile.h"
#include "engine/scripting/vkexeccommand.h"
#include "engine/track/rrace.h"
#include "engine/track/rracestatus.h"

namespace {

bool NetHasTrack() { return RMGR && RMGR->track; }

void NetBreakGame() {
  if (RMGR) RMGR->BreakGame();
}

void NetProfile(bool push) {
  if (!RMGR || !RMGR->profiler) return;
  if (push)
    RMGR->profiler->Push(RProfile::NETWORK);
  else
    RMGR->profiler->Pop();
}

void NetPaintFrame() {
  if (RMGR) RMGR->PaintFrame();
}

void NetExecRemoteCommand(const char *line) { vkExecRemoteCommand(line); }

// The tables a step reads change only between the steps.
void NetRaceEvent(const REvent *event) {
  if (!RMGR || !RMGR->race) return;
  RStepLock lock;
  RMGR->race->GetRaceStatus()->OnEvent(event);
}

void NetNextGrid(const int *objectIDs, int count) {
  if (RMGR && RMGR->race) RMGR->race->SetNextGrid(objectIDs, count);
}

const RNetworkHooks NETWORK_HOOKS = {
    .hasTrack = &NetHasTrack,
    .breakGame = &NetBreakGame,
    .profile = &NetProfile,
    .paintFrame = &NetPaintFrame,
    .execRemoteCommand = &NetExecRemoteCommand,
    .raceEvent = &NetRaceEvent,
    .nextGrid = &NetNextGrid,
};

} // namespace

void RManager::CreateNetwork() {
  vkSetNetworkHooks(&NETWORK_HOOKS);
  network = new RNetwork(info);
  network->Create();
}

void RManager::DestroyNetwork() {
  delete network;
  network = nullptr;
  vkSetNetworkHooks(nullptr);
}
