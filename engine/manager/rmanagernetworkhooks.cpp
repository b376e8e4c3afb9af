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

bool RManagerNetworkHooks::HasTrack() { return m_.GetTrack() != nullptr; }

void RManagerNetworkHooks::BreakGame() { m_.BreakGame(); }

void RManagerNetworkHooks::Profile(bool push) {
  if (!m_.profiler) return;
  if (push)
    m_.profiler->Push(RProfile::NETWORK);
  else
    m_.profiler->Pop();
}

void RManagerNetworkHooks::PaintFrame() { m_.PaintFrame(); }

void RManagerNetworkHooks::ExecRemoteCommand(const char *line) { vkExecRemoteCommand(line); }

// A joining car's needs: the track's spline lines, the grid slot's driver
// record, the first camera, the state file.
int RManagerNetworkHooks::TrackLineCount() {
  return m_.GetTrack() ? m_.GetTrack()->GetSplineRep()->GetLineCount() : 0;
}

bool RManagerNetworkHooks::TrackLineEnds(int index, DVector3 *left, DVector3 *right) {
  if (index < 0 || index >= TrackLineCount()) return false;
  const RSplineLine *line = m_.GetTrack()->GetSplineRep()->GetLine(index);
  *left = line->cp0;
  *right = line->cp1;
  return true;
}

void RManagerNetworkHooks::BindDriver(int slot, RCar *car, const char *driverName,
                                      const char *customerID) {
  if (!car || slot < 0 || slot >= RManager::DRIVER_PROFILES) return;
  RDriverProfile *profile = m_.driverProfiles[slot];
  if (!profile) return;
  profile->SetDriverName(driverName);
  if (m_.GetTrack()) profile->SetTrack(m_.GetTrack()->GetName());
  profile->carText = customerID ? customerID : "";
  profile->car = car;
  car->ownerRecord = profile;
  car->SetNameTexture(driverName);
}

void RManagerNetworkHooks::SetInitialCamera() {
  if (m_.scene && m_.info) m_.scene->SetCamMode(m_.info->GetInt("camera.initial_mode", 0), -1, 0);
}

bool RManagerNetworkHooks::LoadState() { return m_.LoadState(); }

// The tables a step reads change only between the steps.
void RManagerNetworkHooks::RaceEvent(const REvent *event) {
  if (!m_.race) return;
  RStepLock lock;
  m_.race->GetRaceStatus()->OnEvent(event);
}

void RManagerNetworkHooks::NextGrid(const int *objectIDs, int count) {
  if (m_.race) m_.race->SetNextGrid(objectIDs, count);
}

// With ghosts on, the first player's car gets the ghost car: the car's
// folder without a "_<n>" ending, with "_ghost". Its lap may come from the
// file "ghost.load" names, kept as it is unless "ghost.update_if_loaded".
RCar *RManagerNetworkHooks::MakeGhostCar(RCar *car) {
  if (!m_.scene || !(RCTX->flags & RMF_GHOSTS)) return nullptr;
  RScene *scene = m_.scene;
  if (scene->ghostCar) return nullptr;
  qdbg("USE_GHOST_CAR on; load ghost\n");
  qstring name(car->GetShortName());
  name.CutUnderscoredNumber();
  name += "_ghost";
  RCar *ghost = scene->MakeGhostCar(name.GetCString());
  if (!ghost) return nullptr;
  QInfo *info = m_.info;
  qstring load;
  if (info) info->GetString("ghost.load", load, "");
  if (!load.IsEmpty() && info && !info->GetInt("ghost.update_if_loaded", 1)) scene->ghostFlags |= 1;
  RGhost *player = scene->playbackGhost;
  player->SetEnabled(info ? info->GetInt("ghost.show", 1) != 0 : true);
  player->SetTimeOffset(info ? info->GetInt("ghost.time_offset", 0) : 0);
  if (!load.IsEmpty() && m_.GetTrack()) {
    qstring path(m_.GetTrack()->GetTrackDir());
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
  return m_.scriptManager && m_.scriptManager->PackSharedVariables(message, onlyChanged);
}

void RManagerNetworkHooks::UnpackSharedVariables(QNMessage *message, bool isServer) {
  if (m_.scriptManager) m_.scriptManager->UnpackSharedVariables(message, isServer);
}

bool RManagerNetworkHooks::MultiviewSlavesReady() {
  return !m_.multiview || m_.multiview->AreAllSlavesReady();
}

void RManagerNetworkHooks::MultiviewSendNewCar(RCar *car) {
  if (m_.multiview && m_.multiview->IsMaster()) m_.multiview->SendNewCar(car);
}

void RManagerNetworkHooks::PrintGrid(const char *title) {
  if (m_.race) m_.race->DbgPrintGrid(title);
}

// The JOIN statistics line: the profile's name, the car's name.
void RManagerNetworkHooks::StatsJoin(RCar *car, const char *) {
  const auto *profile = car ? static_cast<const RDriverProfile *>(car->ownerRecord) : nullptr;
  if (m_.statisticsLines && profile)
    m_.statisticsLines->Join(profile->name.GetCString(), "Team X", "The Netherlands",
                             car->carName.GetCString());
}
