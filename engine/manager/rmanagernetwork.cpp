// The multiplayer transport: made at Init with its server when this machine
// is the race server, handed the manager's services, and taken down first
// at teardown. Every machine runs a client, so a race of one player goes
// through the same server on 127.0.0.1.
#include "engine/manager/rmanager.h"

#include "engine/car/rcar.h"
#include "engine/core/rsteplock.h"
#include "engine/manager/rdriverprofile.h"
#include "engine/manager/rscene.h"
#include "engine/manager/rsmalllogs.h"
#include "engine/network/rmultiview.h"
#include "engine/network/rnetwork.h"
#include "engine/network/rnetworkhooks.h"
#include "engine/scripting/rprofile.h"
#include "engine/scripting/rscriptmanager.h"
#include "engine/scripting/vkexeccommand.h"
#include "engine/track/rghost.h"
#include "engine/track/rrace.h"
#include "engine/track/rracestatus.h"
#include "engine/track/rsplinerep.h"
#include "engine/track/rtrack.h"
#include "vendax/core/log.h"
#include "vendax/core/qinfo.h"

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

// A joining car's needs: the track's spline lines, the grid slot's driver
// record, the first camera, the state file.
int NetTrackLineCount() {
  return RMGR && RMGR->track ? RMGR->track->GetSplineRep()->GetLineCount() : 0;
}

bool NetTrackLineEnds(int index, DVector3 *left, DVector3 *right) {
  if (index < 0 || index >= NetTrackLineCount()) return false;
  const RSplineLine *line = RMGR->track->GetSplineRep()->GetLine(index);
  *left = line->cp0;
  *right = line->cp1;
  return true;
}

void NetBindDriver(int slot, RCar *car, const char *driverName, const char *customerID) {
  if (!RMGR || !car || slot < 0 || slot >= RManager::DRIVER_PROFILES) return;
  RDriverProfile *profile = RMGR->driverProfiles[slot];
  if (!profile) return;
  profile->SetDriverName(driverName);
  if (RMGR->track) profile->SetTrack(RMGR->track->GetName());
  profile->carText = customerID ? customerID : "";
  profile->car = car;
  car->ownerRecord = profile;
  car->SetNameTexture(driverName);
}

void NetSetInitialCamera() {
  if (RMGR && RMGR->scene && RMGR->info)
    RMGR->scene->SetCamMode(RMGR->info->GetInt("camera.initial_mode", 0), -1, 0);
}

bool NetLoadState() { return RMGR && RMGR->LoadState(); }

// The tables a step reads change only between the steps.
void NetRaceEvent(const REvent *event) {
  if (!RMGR || !RMGR->race) return;
  RStepLock lock;
  RMGR->race->GetRaceStatus()->OnEvent(event);
}

void NetNextGrid(const int *objectIDs, int count) {
  if (RMGR && RMGR->race) RMGR->race->SetNextGrid(objectIDs, count);
}

// With ghosts on, the first player's car gets the ghost car: the car's
// folder without a "_<n>" ending, with "_ghost". Its lap may come from the
// file "ghost.load" names, kept as it is unless "ghost.update_if_loaded".
RCar *NetMakeGhostCar(RCar *car) {
  if (!RMGR || !RMGR->scene || !(RCTX->flags & RMF_GHOSTS)) return nullptr;
  RScene *scene = RMGR->scene;
  if (scene->ghostCar) return nullptr;
  qdbg("USE_GHOST_CAR on; load ghost\n");
  qstring name(car->GetShortName());
  name.CutUnderscoredNumber();
  name += "_ghost";
  RCar *ghost = scene->MakeGhostCar(name.GetCString());
  if (!ghost) return nullptr;
  QInfo *info = RMGR->info;
  qstring load;
  if (info) info->GetString("ghost.load", load, "");
  if (!load.IsEmpty() && info && !info->GetInt("ghost.update_if_loaded", 1)) scene->ghostFlags |= 1;
  RGhost *player = scene->playbackGhost;
  player->SetEnabled(info ? info->GetInt("ghost.show", 1) != 0 : true);
  player->SetTimeOffset(info ? info->GetInt("ghost.time_offset", 0) : 0);
  if (!load.IsEmpty() && RMGR->track) {
    qstring path(RMGR->track->GetTrackDir());
    path += "/ghosts/";
    path += load;
    path += ".ghost";
    // Read aside: the step may be posing the ghost car from the player.
    RGhost loaded;
    if (loaded.Load(path.GetCString())) {
      RStepLock lock;
      player->CopyFrom(loaded);
    }
  }
  return ghost;
}

const RNetworkHooks NETWORK_HOOKS = {
    .hasTrack = &NetHasTrack,
    .breakGame = &NetBreakGame,
    .profile = &NetProfile,
    .paintFrame = &NetPaintFrame,
    .execRemoteCommand = &NetExecRemoteCommand,
    .raceEvent = &NetRaceEvent,
    .nextGrid = &NetNextGrid,
    // A server marks what it receives, so that it goes on to the others.
    .packSharedVariables =
        [](QNMessage *message, bool onlyChanged) {
          return RMGR && RMGR->scriptManager &&
                 RMGR->scriptManager->PackSharedVariables(message, onlyChanged);
        },
    .unpackSharedVariables =
        [](QNMessage *message, bool isServer) {
          if (RMGR && RMGR->scriptManager)
            RMGR->scriptManager->UnpackSharedVariables(message, isServer);
        },
    .multiviewSlavesReady =
        [] { return !RMGR || !RMGR->multiview || RMGR->multiview->AreAllSlavesReady(); },
    .trackLineCount = &NetTrackLineCount,
    .trackLineEnds = &NetTrackLineEnds,
    .bindDriver = &NetBindDriver,
    .setInitialCamera = &NetSetInitialCamera,
    .loadState = &NetLoadState,
    // The JOIN statistics line: the profile's name, the car's name.
    .multiviewSendNewCar =
        [](RCar *car) {
          if (RMGR && RMGR->multiview && RMGR->multiview->IsMaster())
            RMGR->multiview->SendNewCar(car);
        },
    .printGrid =
        [](const char *title) {
          if (RMGR && RMGR->race) RMGR->race->DbgPrintGrid(title);
        },
    .statsJoin =
        [](RCar *car, const char *) {
          const auto *profile =
              car ? static_cast<const RDriverProfile *>(car->ownerRecord) : nullptr;
          if (RMGR && RMGR->statisticsLines && profile)
            RMGR->statisticsLines->Join(profile->name.GetCString(), "Team X", "The Netherlands",
                                        car->carName.GetCString());
        },
    .makeGhostCar = &NetMakeGhostCar,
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
