// What the race reaches of the manager (RManagerRaceHost), and the race made
// and deleted.
#include "engine/manager/rmanagerrace.h"

#include "engine/controls/devices/rcontrollerengine.h"
#include "engine/core/raudio.h"
#include "engine/car/rcar.h"
#include "engine/manager/rdriverprofile.h"
#include "engine/manager/rmanager.h"
#include "engine/manager/rmanagerhookset.h"
#include "engine/network/rmultiview.h"
#include "vendax/core/qinfo.h"
#include "engine/manager/rscene.h"
#include "engine/manager/vkloadingimage.h"
#include "engine/manager/vksplash.h"
#include "engine/manager/rsmalllogs.h"
#include "engine/network/rlaplog.h"
#include "engine/network/rlog.h"
#include "engine/network/rmessage.h"
#include "engine/network/rnetwork.h"
#include "ulmo/qnserver.h"
#include "engine/track/race/rrace.h"
#include "engine/track/rtrack.h"
#include "platform/gl/pgl.h"
#include "world/nodes/worldforegroundnode.h"

#include <cmath>

// Answers the race's calls by looking up the manager's network, scene, multiview, sound and logs
// at the time of each call, so these may come and go between calls. One host object serves five
// static seams of the race: vkCreateRace sets them before the race is built and vkDestroyRace
// clears them after it is deleted. Network messages are written into a shared global message
// between a grab and a release. A second small host gives the lap log its view of the race, the
// track and the drivers.
RNetwork *RManagerRaceHost::Network() { return m_.network; }
// A machine that names no race server races alone and is its own.
bool RManagerRaceHost::NamesNoServer() { return !Network() || !Network()->GetServerHost()[0]; }
// The telemetry log's lap marker and its end with the local car's result.
RLog *RManagerRaceHost::RaceLog() { return m_.telemetryLog; }
// The statistics lines of the event, its sessions and the laps.
RLogStats *RManagerRaceHost::StatsLines() { return m_.statisticsLines; }

RTrack *RManagerRaceHost::Track() { return m_.GetTrack(); }
void RManagerRaceHost::TimeLineCrossed(RCar *car, int time) {
  if (m_.scene) m_.scene->OnTimeLineCrossed(car, time);
}
bool RManagerRaceHost::ControllersEngaged() { return m_.engaged; }
void RManagerRaceHost::EngageControllers() { m_.EngageControllers(); }
void RManagerRaceHost::RestControllers() {
  if (!m_.controllerEngine) return;
  m_.controllerEngine->RestControllers();
  m_.controllerEngine->UpdateOutputs(nullptr);
}
// NamesNoServer is also true without a network, so testing it first keeps the second half from
// using a null pointer.
bool RManagerRaceHost::IsRaceServer() { return NamesNoServer() || Network()->IsServer(); }
// Tells whether a server host is named, not whether a connection to it is up.
bool RManagerRaceHost::HasServerLink() { return !NamesNoServer(); }
int RManagerRaceHost::ClientCount() { return Network() ? Network()->GetClientCount() : 0; }
// Writes the three outputs only when it returns true. False can also mean an unused slot (a
// negative clientID) below ClientCount, so a loop over the clients has to skip that slot and go
// on.
bool RManagerRaceHost::Client(int i, int *clientID, int *carsLoaded, bool *multiviewReady) {
  RNetwork *net = Network();
  if (!net || i < 0 || i >= net->GetClientCount()) return false;
  const RNetClientInfo &c = net->GetClientInfo(i);
  if (c.clientID < 0) return false;
  *clientID = c.clientID;
  *carsLoaded = c.cars;
  *multiviewReady = c.multiviewReady;
  return true;
}
// Does nothing unless the network itself is a server. That is narrower than IsRaceServer, which is
// also true for a machine without any network.
void RManagerRaceHost::SendCommand(const char *line, bool reliable) {
  RNetwork *net = Network();
  if (!net || !net->IsServer()) return;
  // Each grab needs its release, so the early returns stand before it.
  net->GrabGlobalMessage()->OutCommand(line, reliable);
  net->ReleaseGlobalMessage();
}
void RManagerRaceHost::SendText(const void *bytes) {
  RNetwork *net = Network();
  if (!net || !net->IsServer()) return;
  net->GrabGlobalMessage()->OutText(static_cast<const char *>(bytes));
  net->ReleaseGlobalMessage();
}
void RManagerRaceHost::SendNextGrid(const int *objectIDs, int count) {
  RNetwork *net = Network();
  if (!net || !net->IsServer()) return;
  net->GrabGlobalMessage()->OutNextGrid(objectIDs, count);
  net->ReleaseGlobalMessage();
}
// A machine racing alone is its own race server and needs no batch: its
// cars take the object IDs its server would hand out first.
int RManagerRaceHost::ObjectIDBase() {
  // RequestNewCar returns early without a network too, so this 0 doesn't reach a car request.
  if (!Network()) return 0;
  return NamesNoServer() ? QNServer::FIRST_OBJECT_ID : Network()->GetObjectIDBatch();
}
void RManagerRaceHost::RequestNewCar(const char *carName, int carFlags, int gridPosition,
                                     const char *driverName, const char *customerID, int objectID,
                                     const char *setup) {
  RNetwork *net = Network();
  if (!net) return;
  RMessage *m = net->GrabGlobalMessage();
  // Both ways are methods of the global message, so it is grabbed even when the machine races
  // alone and nothing has to go to a server.
  if (NamesNoServer())
    m->RequestNewCarHere(carName, carFlags, gridPosition, driverName, customerID, objectID, setup);
  else
    m->OutRequestNewCar(carName, carFlags, gridPosition, driverName, customerID, objectID, setup);
  net->ReleaseGlobalMessage();
}
// The multiview slaves are told first and don't depend on a network. There is no server test here,
// so a client sends the removal as well. Both senders take the car's pointer, so call this before
// the car is deleted.
void RManagerRaceHost::SendRemoveCar(RCar *car) {
  if (m_.multiview && m_.multiview->IsMaster()) m_.multiview->SendRemoveCar(car);
  RNetwork *net = Network();
  if (!net) return;
  net->GrabGlobalMessage()->OutRemoveCar(car);
  net->ReleaseGlobalMessage();
}
WorldForegroundNode *RManagerRaceHost::Foreground() { return m_.foregroundNode; }
void RManagerRaceHost::SetMasterVolume(float volume) {
  // Turns the 0 to 1 scale into 0 to 255 by rounding: 0.5 gives 127.5 and so 128. Plain truncation
  // could lose a step when a value from AudioVolume comes back slightly low. The range isn't
  // clamped here.
  vkSetMasterVolume(int(std::lround(volume * 255)));
}
float RManagerRaceHost::AudioVolume() {
  // The inverse of SetMasterVolume's scale; without a sound object the answer is full volume.
  return m_.audio ? float(m_.audio->GetMasterVolume()) / 255.0f : 1.0f;
}
bool RManagerRaceHost::IsGameBroken() { return m_.IsGameBroken(); }
void RManagerRaceHost::BreakGameHard() { m_.BreakGameHard(); }
// Leads back into the race: the manager's ResetRace calls StartSession on it, between the onreset
// and postreset scripts. Passing false leaves out the black picture.
bool RManagerRaceHost::ResetRace() {
  m_.ResetRace(false);
  return true;
}
// A null car means the scene's focus car; without a scene or a track no car is moved.
void RManagerRaceHost::ResetCar(RCar *car, float distance, bool keepPlace) {
  m_.ResetCar(car, distance, keepPlace);
}
// Black over the whole window at alpha.
void RManagerRaceHost::PaintBlack(float alpha) {
  // Leaves before any GL state is touched, so a finished fade costs nothing.
  if (alpha <= 0) return;
  GLint view[4];
  glGetIntegerv(GL_VIEWPORT, view);
  glMatrixMode(GL_PROJECTION);
  glPushMatrix();
  glLoadIdentity();
  // One unit becomes one pixel. The viewport's own offset isn't needed, because the projection
  // already maps into the viewport.
  glOrtho(0, view[2], 0, view[3], -1, 1);
  glMatrixMode(GL_MODELVIEW);
  glPushMatrix();
  glLoadIdentity();
  // These switches and the blend function stay as set here after the return; only the two matrices
  // are restored and the colour set to white.
  glDisable(GL_DEPTH_TEST);
  glDisable(GL_TEXTURE_2D);
  glEnable(GL_BLEND);
  glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
  // With this blending an alpha of 0.25 keeps 75% of the picture beneath, and 1 covers it fully.
  glColor4f(0, 0, 0, alpha > 1 ? 1 : alpha);
  glBegin(GL_QUADS);
  glVertex2i(0, 0);
  glVertex2i(view[2], 0);
  glVertex2i(view[2], view[3]);
  glVertex2i(0, view[3]);
  glEnd();
  glColor4f(1, 1, 1, 1);
  // The modelview stack is still the current one, so it is popped first; the projection has to be
  // selected before its own pop.
  glPopMatrix();
  glMatrixMode(GL_PROJECTION);
  glPopMatrix();
  glMatrixMode(GL_MODELVIEW);
}
// The driver bound to the car by the network's car join (its profile).
const char *RManagerRaceHost::DriverName(RCar *car) {
  // The cast is unchecked: it relies on ownerRecord holding an RDriverProfile, as BindDriver
  // stores it. A car without a record gives null.
  const auto *profile = car ? static_cast<const RDriverProfile *>(car->ownerRecord) : nullptr;
  return profile ? profile->name.GetCString() : nullptr;
}
void RManagerRaceHost::LapMarker(RCar *car, int time) { vkLogLapStart(RaceLog(), car, time); }
void RManagerRaceHost::StatsEventStart(const char *trackName) {
  if (RLogStats *s = StatsLines()) s->EventStart("Velkor_server", trackName, "Grand_Prix", 1);
}
void RManagerRaceHost::StatsSessionStart(const char *session) {
  if (RLogStats *s = StatsLines()) s->SessionStart(session, 10000, 0);
}
void RManagerRaceHost::StatsLap(const char *driverName, int lapTime, int lap) {
  if (RLogStats *s = StatsLines()) s->Lap(driverName, lapTime, 0, lap);
}
void RManagerRaceHost::StatsSessionEnd() {
  if (RLogStats *s = StatsLines()) s->SessionEnd();
}
void RManagerRaceHost::StatsEventEnd() {
  if (RLogStats *s = StatsLines()) s->EventEnd();
}
void RManagerRaceHost::PaintLastImage(float alpha) {
  if (alpha > 0) vkShowImage(nullptr, false, 0, alpha);
}

// Without a multiview object the scene must hold race.expected_cars cars,
// as a machine without slaves does.
bool RManagerRaceHost::MultiviewSlavesReady() {
  if (m_.multiview) return m_.multiview->AreAllSlavesReady();
  // Without an info object the wanted count is 0, so the answer is true even with no cars.
  return RCTX->GetCarCount() >= (RCTX->info ? RCTX->info->GetInt("race.expected_cars", 0) : 0);
}

bool RManagerRaceHost::SplashShowing() { return vkIsSplashShowing(); }
int RManagerRaceHost::SplashTime() { return vkGetSplashTime(); }
void RManagerRaceHost::LapLog(const char *line) { vkLapLog(line); }
void RManagerRaceHost::LapLine(RCar *car) { vkLogLapLine(car); }
void RManagerRaceHost::RaceEndLine(RCar *car) { vkLogRaceEnd(car); }
void RManagerRaceHost::LastRace() { RLogLastRace(); }

namespace {

// What the lap log reads: the race, the track, a car's driver record (its
// name and the customer id it joined with) and the statistics client.
class ManagerLapLogHost final : public RLapLogHost {
public:
  explicit ManagerLapLogHost(RManager &manager) : m_(manager) {}
  RRace *Race() override { return m_.race; }
  // Gives an empty string, not null, while there is no track.
  const char *TrackName() override { return m_.GetTrack() ? m_.GetTrack()->GetName() : ""; }
  // On false neither string is changed. The cid is the carText that BindDriver stored, which is
  // empty for a driver who joined without a customer id.
  bool Driver(RCar *car, qstring *name, qstring *cid) override {
    const auto *profile = car ? static_cast<const RDriverProfile *>(car->ownerRecord) : nullptr;
    if (!profile) return false;
    *name = profile->name;
    *cid = profile->carText;
    return true;
  }
  RStatsClient *StatsClient() override { return m_.statisticsClient; }

private:
  RManager &m_;
};

} // namespace

// The caller owns the result, which keeps a reference to the manager and must not outlive it.
std::unique_ptr<RLapLogHost> vkMakeManagerLapLogHost(RManager &manager) {
  return std::make_unique<ManagerLapLogHost>(manager);
}

void vkCreateRace(RManager *m) {
  // Borrowed from the hook set, which must already hold both hosts and keep them as long as the
  // race uses them.
  RManagerRaceHost *host = m->hooks->raceHost.get();
  RRace::SetWorld(host);
  RRace::SetSession(host);
  RRace::SetLink(host);
  RRace::SetFades(host);
  RRace::SetLogs(host);
  vkSetLapLogHost(m->hooks->lapLogHost.get());
  // Made after the seams are set, so the constructor and InstallHooks can already use them. The
  // old pointer is overwritten without a delete, so no race may exist at this point.
  m->race = new RRace;
  m->race->InstallHooks();
}

void vkDestroyRace(RManager *m) {
  // The seams are still set during the delete, so the destructor can reach the host; they are
  // cleared only afterwards.
  delete m->race; // takes its hooks back
  m->race = nullptr;
  RRace::SetWorld(nullptr);
  RRace::SetSession(nullptr);
  RRace::SetLink(nullptr);
  RRace::SetFades(nullptr);
  RRace::SetLogs(nullptr);
}
