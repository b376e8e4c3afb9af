// What the manager answers the network, each part while it exists.
#include "engine/manager/rmanagernetworkhooks.h"

#include "engine/manager/rmanager.h"

#include "engine/car/rcar.h"
#include "engine/core/rsteplock.h"
#include "engine/manager/rdriverprofile.h"
#include "engine/manager/rscene.h"
#include "engine/manager/rsmalllogs.h"
#include "engine/network/rmultiview.h"
#include "engine/network/rnetwork.h"
#include "engine/scripting/rprofile.h"
#include "engine/scripting/rscriptmanager.h"
#include "engine/scripting/vkexeccommand.h"
#include "engine/track/replay/rghost.h"
#include "engine/track/race/rrace.h"
#include "engine/track/race/rracestatus.h"
#include "engine/track/rsplinerep.h"
#include "engine/track/rtrack.h"
#include "vendax/core/log.h"
#include "vendax/core/qinfo.h"

bool RManagerNetworkHooks::HasTrack() { return RMGR && RMGR->GetTrack(); }

void RManagerNetworkHooks::BreakGame() {
  if (RMGR) RMGR->BreakGame();
}

void RManagerNetworkHooks::Profile(bool push) {
  if (!RMGR || !RMGR->profiler) return;
  if (push)
    RMGR->profiler->Push(RProfile::NETWORK);
  else
    RMGR->profiler->Pop();
}

void RManagerNetworkHooks::PaintFrame() {
  if (RMGR) RMGR->PaintFrame();
}

void RManagerNetworkHooks::ExecRemoteCommand(const char *line) { vkExecRemoteCommand(line); }

// A joining car's needs: the track's spline lines, the grid slot's driver
// record, the first camera, the state file.
int RManagerNetworkHooks::TrackLineCount() {
  return RMGR && RMGR->GetTrack() ? RMGR->GetTrack()->GetSplineRep()->GetLineCount() : 0;
}

bool RManagerNetworkHooks::TrackLineEnds(int index, DVector3 *left, DVector3 *right) {
  if (index < 0 || index >= TrackLineCount()) return false;
  const RSplineLine *line = RMGR->GetTrack()->GetSplineRep()->GetLine(index);
  *left = line->cp0;
  *right = line->cp1;
  return true;
}

void RManagerNetworkHooks::BindDriver(int slot, RCar *car, const char *driverName,
                                      const char *customerID) {
  if (!RMGR || !car || slot < 0 || slot >= RManager::DRIVER_PROFILES) return;
  RDriverProfile *profile = RMGR->driverProfiles[slot];
  if (!profile) return;
  profile->SetDriverName(driverName);
  if (RMGR->GetTrack()) profile->SetTrack(RMGR->GetTrack()->GetName());
  profile->carText = customerID ? customerID : "";
  profile->car = car;
  car->ownerRecord = profile;
  car->SetNameTexture(driverName);
}

void RManagerNetworkHooks::SetInitialCamera() {
  if (RMGR && RMGR->scene && RMGR->info)
    RMGR->scene->SetCamMode(RMGR->info->GetInt("camera.initial_mode", 0), -1, 0);
}

bool RManagerNetworkHooks::LoadState() { return RMGR && RMGR->LoadState(); }

// The tables a step reads change only between the steps.
void RManagerNetworkHooks::RaceEvent(const REvent *event) {
  if (!RMGR || !RMGR->race) return;
  RStepLock lock;
  RMGR->race->GetRaceStatus()->OnEvent(event);
}

void RManagerNetworkHooks::NextGrid(const int *objectIDs, int count) {
  if (RMGR && RMGR->race) RMGR->race->SetNextGrid(objectIDs, count);
}

// With ghosts on, the first player's car gets the ghost car: the car's
// folder without a "_<n>" ending, with "_ghost". Its lap may come from the
// file "ghost.load" names, kept as it is unless "ghost.update_if_loaded".
RCar *RManagerNetworkHooks::MakeGhostCar(RCar *car) {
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
  if (!load.IsEmpty() && RMGR->GetTrack()) {
    qstring path(RMGR->GetTrack()->GetTrackDir());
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

// A server marks what it receives, so that it goes on to the others.
bool RManagerNetworkHooks::PackSharedVariables(QNMessage *message, bool onlyChanged) {
  return RMGR && RMGR->scriptManager &&
         RMGR->scriptManager->PackSharedVariables(message, onlyChanged);
}

void RManagerNetworkHooks::UnpackSharedVariables(QNMessage *message, bool isServer) {
  if (RMGR && RMGR->scriptManager) RMGR->scriptManager->UnpackSharedVariables(message, isServer);
}

bool RManagerNetworkHooks::MultiviewSlavesReady() {
  return !RMGR || !RMGR->multiview || RMGR->multiview->AreAllSlavesReady();
}

void RManagerNetworkHooks::MultiviewSendNewCar(RCar *car) {
  if (RMGR && RMGR->multiview && RMGR->multiview->IsMaster()) RMGR->multiview->SendNewCar(car);
}

void RManagerNetworkHooks::PrintGrid(const char *title) {
  if (RMGR && RMGR->race) RMGR->race->DbgPrintGrid(title);
}

// The JOIN statistics line: the profile's name, the car's name.
void RManagerNetworkHooks::StatsJoin(RCar *car, const char *) {
  const auto *profile = car ? static_cast<const RDriverProfile *>(car->ownerRecord) : nullptr;
  if (RMGR && RMGR->statisticsLines && profile)
    RMGR->statisticsLines->Join(profile->name.GetCString(), "Team X", "The Netherlands",
                                car->carName.GetCString());
}
