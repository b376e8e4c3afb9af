// What the statistics pages read of the manager's objects: the controllers,
// the pause, the frame rates, the physics runner, the profiler, the track's
// sun, the current track and TV director cameras, the replay buffer, the
// scene's ghosts, and the network's page.
#include "engine/manager/rmanagerstats.h"
#include "engine/manager/rmanagerhookset.h"

#include "engine/manager/rmanager.h"

#include "engine/car/rcar.h"
#include "engine/car/rtelemetry.h"
#include "engine/controls/debug/rdebugstats.h"
#include "engine/manager/rdriverprofile.h"
#include "engine/manager/rphysics.h"
#include "engine/manager/rscene.h"
#include "engine/manager/rsun.h"
#include "engine/network/rnetwork.h"
#include "engine/scripting/rprofile.h"
#include "engine/track/race/rrace.h"
#include "engine/track/rtrack.h"
#include "engine/track/rtrackcam.h"
#include "kzm/camera/ddirector.h"
#include "ulmo/qnclient.h"
#include "ulmo/qnet.h"
#include "ulmo/qnserver.h"
#include "vendax/core/qstring.h"

#include <cstdio>
#include <cstring>

namespace {

// Answers the statistics pages from the manager's live objects, read afresh at each call. Where an
// object may be absent, its pointer is tested first and the answer falls back to null, false, 0 or
// -1, so a page can be painted without a track, scene or network. PaintNetwork() prints its page
// itself, handing the same x and y by reference from one print call to the next.
// InstallStatsHost() registers the host with the pages and needs the manager's hooks to exist by
// then.
void Copy3(float *to, const float *from) {
  for (int i = 0; i < 3; i++) to[i] = from[i];
}

} // namespace

// Without a track the answer is false even if the manager has a sun, and out is left untouched.
bool RManagerStatsHost::Sun(RDebugSunInfo *out) {
  RSun *sun = m_.GetTrack() ? m_.sun : nullptr;
  if (!sun) return false;
  qstring time;
  sun->GetTimeString(time);
  // A null string must not reach %s, so it becomes empty text; a longer time is cut to fit the
  // field, terminator included.
  snprintf(out->time, sizeof out->time, "%s", time.GetCString() ? time.GetCString() : "");
  const DVector3 &d = sun->GetDirection();
  out->direction[0] = d.x, out->direction[1] = d.y, out->direction[2] = d.z;
  Copy3(out->ambient, sun->ambient);
  Copy3(out->diffuse, sun->diffuse);
  Copy3(out->specular, sun->specular);
  return true;
}

// The optional is never empty here: without a track or a director the answer is 0, the same as for
// a director whose curIndex is 0.
std::optional<int> RManagerStatsHost::TrackCamera() {
  DDirector *director = m_.GetTrack() ? m_.GetTrack()->GetDirector() : nullptr;
  return director ? director->curIndex : 0;
}

// Follows the scene and not the track, so unlike TrackCamera() it can answer with no track loaded.
std::optional<int> RManagerStatsHost::DirectorCamera() {
  DDirector *director = m_.scene ? m_.scene->tvDirector : nullptr;
  return director ? director->curIndex : 0;
}

// 0 is the playback ghost, 1 the one being recorded and 2 the best of the heat; another number,
// such as 3, gives null, as does a missing scene.
RGhost *RManagerStatsHost::Ghost(int which) {
  RScene *scene = m_.scene;
  if (!scene) return nullptr;
  return which == 0   ? scene->playbackGhost
         : which == 1 ? scene->recordGhost
         : which == 2 ? scene->bestOfHeatGhost
                      : nullptr;
}

namespace {

// Searches by ID, as a client's place in the server's list need not be its place in the network's
// client info. An unknown ID counts as 0 cars.
int CarsOfClient(const RNetwork *net, int clientID) {
  for (int i = 0; i < net->GetClientCount(); i++)
    if (net->GetClientInfo(i).clientID == clientID) return net->GetClientInfo(i).cars;
  return 0;
}

} // namespace

// Page 5, first sub-page.
void RManagerStatsHost::PaintNetwork(float &x, float &y) {
  RNetwork *net = m_.network;
  if (!net) return;
  // Shared by the composed lines below, each of which overwrites it; snprintf cuts longer text at
  // 1023 characters.
  char v[1024];
  RDebugPrintString("Server", net->GetServerHost(), x, y);
  // The masked flag is turned into 1 or 0, as the bare result would print the bit's own value.
  RDebugPrintInt("Internet server", (net->GetFlags() & RNetwork::PUBLIC) ? 1 : 0, x, y);
  RDebugPrintString("Listserver", net->GetListServer(), x, y);
  RDebugPrintInt("IsServer", net->IsServer() ? 1 : 0, x, y);
  RDebugPrintInt("IsClient", net->IsClient() ? 1 : 0, x, y);
  snprintf(v, sizeof v, "%s, %d ms per update",
           (net->GetFlags() & RNetwork::LINEAR_INTERPOLATION) ? "Linear" : "Spline",
           int(RCTX->rules.multiplayerTimePerUpdate));
  RDebugPrintString("Interpolation", v, x, y);
  RDebugPrintInt("This machine's ID", net->GetClientID(), x, y);
  RDebugPrintInt("This machine network time", qnGetTime(), x, y);
  RDebugPrintInt("Server time (estimated for clients)", net->GetServerTime(), x, y);
  // Without a server object the client count and the line for each client are left out.
  if (QNServer *server = net->GetServer()) {
    RDebugPrintInt("Clients", server->GetClientCount(), x, y);
    for (int j = 0; j < server->GetClientCount(); j++) {
      QNServerClient *c = server->GetClient(j);
      // An empty slot is skipped but keeps its number: with slot 1 empty, the labels run Client0,
      // Client2.
      if (!c) continue;
      char label[32];
      snprintf(label, sizeof label, "Client%d", j);
      snprintf(v, sizeof v, "ID %d, addr %s, timeOffset %d, roundtrip %d (ENet %d); cars %d\n",
               c->clientID, c->address.ToString(), c->clockOffset, c->roundTripTime,
               server->GetClientRoundTripTimeByID_Enet(c->clientID),
               CarsOfClient(net, c->clientID));
      RDebugPrintString(label, v, x, y);
    }
  }
  // The figure in brackets comes from the client object and is 0 when there is none.
  snprintf(v, sizeof v, "%d (ENet %d)", net->GetRoundTrip(),
           net->GetClient() ? net->GetClient()->GetRoundTripTime() : 0);
  RDebugPrintString("Client roundtrip time", v, x, y);
  RDebugPrintInt("Client time offset", net->GetClockOffset(), x, y);
  RDebugPrintInt("Port", net->GetPort(), x, y);
  const int cars = RCTX->GetCarCount();
  RDebugPrintInt("Cars", cars, x, y);
  RRace *race = RRace::GetCurrent();
  for (int j = 0; j < cars; j++) {
    RCar *car = RCTX->GetCar(j);
    if (!car) continue;
    // The cast is unchecked: ownerRecord must be null or point to an RDriverProfile.
    const auto *driver = static_cast<const RDriverProfile *>(car->ownerRecord);
    char label[32];
    snprintf(label, sizeof label, "Car%d", j);
    // Each string that may be null gets a substitute before it reaches %s. Without a race the grid
    // position prints as -1, and without telemetry the distance is 0.0; a distance of 1234.56
    // prints as 1234.6.
    snprintf(v, sizeof v,
             "client %d, objID %d, car %s, grid %d, isAI %d, isNetwrk %d, isPace %d, isFin %d, "
             "drvr %s, cid %s, "
             "level %d, isTraf %d, hidden %d, setup '%s', dist %.1f",
             car->ownerClient, car->objectID, car->GetShortName() ? car->GetShortName() : "",
             race ? race->FindGridPosition(car) : -1, car->TestFlags(RCAR_AI) ? 1 : 0,
             car->TestFlags(RCAR_NETWORK) ? 1 : 0, car->TestFlags(RCAR_PACECAR) ? 1 : 0,
             car->TestFlags(RCAR_FINISHED) ? 1 : 0,
             driver && driver->name.GetCString() ? driver->name.GetCString() : "<no driver>",
             "<no_cid>", car->level, car->TestFlags(RCAR_TRAFFIC) ? 1 : 0,
             car->TestFlags(RCAR_HIDDEN) ? 1 : 0,
             car->setupName.GetCString() ? car->setupName.GetCString() : "",
             double(car->telemetry ? car->telemetry->longDistance : 0.0f));
    RDebugPrintString(label, v, x, y);
  }
}

RControllerEngine *RManagerStatsHost::ControllerEngine() { return m_.controllerEngine; }

bool RManagerStatsHost::Paused() { return m_.IsPaused(); }

// Both pointers are written without a test, so neither may be null.
bool RManagerStatsHost::FpsRange(float *lowest, float *highest) {
  *lowest = m_.lowestFps;
  *highest = m_.highestFps;
  return true;
}

void RManagerStatsHost::ResetFpsRange() { m_.ResetFrameRates(); }

bool RManagerStatsHost::PhysicsAsync() { return m_.physics && m_.physics->IsAsync(); }

// Without a physics runner both the step count and the target read 0.
int RManagerStatsHost::PhysicsIteration() { return m_.physics ? m_.physics->GetStepCount() : 0; }

int RManagerStatsHost::PhysicsTarget() { return m_.physics ? m_.physics->GetStepTarget() : 0; }

void RManagerStatsHost::ProfileUpdate() {
  if (m_.profiler) m_.profiler->Update();
}

std::optional<float> RManagerStatsHost::ProfilePercentage(int section) {
  return m_.profiler ? m_.profiler->GetPercentage(section) : 0.0f;
}

// No track gives null, not an empty name, so the caller must test it before printing.
const char *RManagerStatsHost::TrackName() {
  return m_.GetTrack() ? m_.GetTrack()->GetName() : nullptr;
}

RReplay *RManagerStatsHost::Replay() { return m_.replay; }

// -1 stands for no scene, which keeps 0 free as a real camera index.
int RManagerStatsHost::CameraIndex() { return m_.scene ? int(m_.scene->camIndex) : -1; }

QPMD *RManagerStatsHost::Board() { return m_.board; }

DNVidia *RManagerStatsHost::PerformanceCounters() { return m_.performanceCounters; }

// get() only lends the pointer: the hooks still own the host, so they must outlive its use by the
// pages.
void RManager::InstallStatsHost() { RDebugStatsSetHost(hooks->statsHost.get()); }
