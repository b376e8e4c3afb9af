/*
 * Sets a machine up as multiview master or slave and builds what a master sends. Create makes
 * either a server or a client, and which of the two exists decides what later calls do. Most
 * senders check for the server, refill the one shared message_ and send it before another sender
 * reuses it. Particles and car damage instead collect in two batch messages that go out once their
 * interval has passed. The state stream is copied from the host and the cars under the step lock,
 * then packed and sent in parts after the lock is released.
 */
#include "engine/network/rmultiview.h"

#include "engine/car/rcar.h"
#include "engine/core/rcontext.h"
#include "engine/core/rsteplock.h"
#include "engine/core/rtime.h"
#include "engine/network/rnetworkhooks.h"
#include "ulmo/qnclient.h"
#include "ulmo/qnet.h"
#include "ulmo/qnmessage.h"
#include "ulmo/qnserver.h"
#include "vaska/params/psystem.h"
#include "vendax/core/log.h"
#include "vendax/core/qinfo.h"

#include <arpa/inet.h>
#include <cmath>
#include <cstring>

// Only the values travel, in the order of this table and without their keys. Master and slave
// therefore need the same table: a key inserted or moved on one side shifts the values that follow
// it on the other.
const char *const RMV_RACE_SETTING_KEYS[RMV_RACE_SETTING_COUNT] = {
    "race.car",
    "race.track",
    "race.ai_car",
    "race.event_type",
    "race.competition",
    "race.competition_id",
    "race.racing_class",
    "race.ranking",
    "race.laps",
    "race.max_time_race",
    "race.qualify_laps",
    "race.qualify_time",
    "race.qualify_ranking",
    "race.expected_cars",
    "fx.sun.time_of_day",
    "fx.sun.fast_time_factor",
    "fx.sun.auto_time_of_day",
    "fx.sun.day_night_ramp",
    "race.ai_cars",
    "race.ai_car_multiple",
};

namespace {

// Multiview without an engine above it.
class NoMultiviewHost final : public RMultiviewHost {
public:
  int GameState() override { return 0; }
  void ClientStatus() override {}
  void CaptureWorld(RMultiviewState *) override {}
  void ApplyWorld(const RMultiviewState &) override {}
  const char *DriverName(RCar *) override { return nullptr; }
  RCar *GhostCar() override { return nullptr; }
  RCar *AddCar(int, bool, const char *, int, const char *) override { return nullptr; }
  void RemoveCar(RCar *) override {}
  void Command(int) override {}
  void RunScript(const char *) override {}
  void RaceSettings() override {}
  void Particle(const char *, const float *, const float *, const float *, int) override {}
  void CarTexDamage(RCar *, float, const float *, const float *) override {}
};

NoMultiviewHost noHost;
// Not owned: whoever installs a host must install null or another one before destroying it, or
// later calls reach a dead object.
RMultiviewHost *installedHost = nullptr;

const char *const HELP_PAGE = "tutorial/multiview.htm";

int DefaultClock() { return qnGetTime(); }

int SceneCarCount() { return RCTX->GetCarCount(); }

RCar *SceneCar(int i) { return RCTX->GetCar(i); }

} // namespace

void vkSetMultiviewHost(RMultiviewHost *host) { installedHost = host; }

// Falls back to the do-nothing host, so callers use the result without a check. Code that must
// know whether a real host is there asks vkHasMultiviewHost.
RMultiviewHost &vkMultiviewHost() { return installedHost ? *installedHost : noHost; }

bool vkHasMultiviewHost() { return installedHost != nullptr; }

// Opens no sockets, but both batches already get their type byte here, because AddParticle and
// AddCarTexDamage append to them without preparing them. The view director points at view_, a
// member of this same object.
RMultiview::RMultiview(QInfo *settings)
    : settings_(settings), masterHost_("localhost"), clock_(&DefaultClock) {
  message_ = new QNMessage;
  view_.flags |= DCamera::FLAG_NO_UPDATE_POSITION;
  viewDirector_.curCamera = &view_;
  particleBatch_ = new QNMessage;
  texDamageBatch_ = new QNMessage;
  ResetBatch(particleBatch_, RMV_PARTICLES, &particleHeader_);
  ResetBatch(texDamageBatch_, RMV_TEX_DAMAGE, &texDamageHeader_);
}

RMultiview::~RMultiview() {
  // A slave going away does not wait for its master, which may be
  // streaming at it.
  if (client_ && client_->IsConnected()) client_->DisconnectNow();
  // At most one of the server and the client exists, as Create makes only one; deleting the null
  // one does nothing.
  delete server_;
  delete client_;
  delete message_;
  delete particleBatch_;
  delete texDamageBatch_;
  // The system's parameters hold the addresses of this object's view fields, so it is deleted here
  // while those fields still exist.
  delete system_;
}

// Leaves the batch holding only its type byte and records that length in header. SendBatch later
// takes anything longer than this as a sign that entries were added.
void RMultiview::ResetBatch(QNMessage *batch, int type, int32_t *header) {
  batch->Clear(true);
  batch->SetReliable();
  batch->AddChar(char(type));
  *header = batch->GetLength();
}

void RMultiview::CreateSystem(PSystem *parent) {
  qdbg("RMultiview:CreateSystem() (parent %p)\n", static_cast<void *>(parent));
  if (system_) {
    qwarn("RMultiview:CreateSystem() called with 'system' already created");
    return;
  }
  // Each parameter is bound to the address of a member, so a change made through the system shows
  // in the view settings at once, with no copy step.
  system_ = new PSystem("multiview", parent);
  system_->AddParameterFloat("angle_factor", "x", &angleFactor, HELP_PAGE);
  system_->AddParameterFloat("angle_offset", "deg", &angleOffset, HELP_PAGE);
  system_->AddParameterFloat("fov_factor", "x", &fovFactor, HELP_PAGE);
  system_->AddParameterFloat("aspect_factor", "x", &aspectFactor, HELP_PAGE);
  system_->AddParameterInt("offset_x", "monitors", &offsetX, HELP_PAGE);
  system_->AddParameterInt("offset_y", "monitors", &offsetY, HELP_PAGE);
  system_->AddParameterFloat("eye_offset", "m", &eyeOffset, HELP_PAGE);
  system_->AddParameterFloat("focus_distance", "m", &focusDistance, HELP_PAGE);
  system_->AddParameterFloat("project_left", "m", &projectLeft, HELP_PAGE);
  system_->AddParameterFloat("project_right", "m", &projectRight, HELP_PAGE);
  system_->AddParameterFloat("project_down", "m", &projectDown, HELP_PAGE);
  system_->AddParameterFloat("project_up", "m", &projectUp, HELP_PAGE);
}

void RMultiview::DestroySystem() {
  qdbg("RMultiview:DestroySystem()\n");
  delete system_;
  // Cleared so that CreateSystem can run again and the destructor does not delete the system
  // twice.
  system_ = nullptr;
}

// Called only for a slave. Its fallbacks replace the values the members start with, and some
// differ: without settings the eye offset becomes 0 instead of 0.03 and the focus distance 50
// instead of 100.
void RMultiview::ReadSettings(QInfo *s) {
  port_ = s->GetInt("multiview.port", PORT);
  s->GetString("multiview.master", masterHost_, "");
  offsetX = s->GetInt("multiview.offset_x", 0);
  offsetY = s->GetInt("multiview.offset_y", 0);
  projectLeft = s->GetFloat("multiview.project_left", 0);
  projectRight = s->GetFloat("multiview.project_right", 1);
  projectDown = s->GetFloat("multiview.project_down", 0);
  projectUp = s->GetFloat("multiview.project_up", 1);
  aspectFactor = s->GetFloat("multiview.aspect_factor", 1);
  angleFactor = s->GetFloat("multiview.angle_factor", 1);
  angleOffset = s->GetFloat("multiview.angle_offset", 0);
  fovFactor = s->GetFloat("multiview.fov_factor", 1);
  // The flags are rebuilt from zero, so a second read also clears those whose setting has been
  // turned off.
  flags_ = 0;
  if (s->GetInt("multiview.track", 0)) flags_ |= TRACK;
  if (s->GetInt("multiview.use_tod", 0)) flags_ |= USE_TOD;
  // The double mirror counts only together with the mirror itself. A disabled mirror texture is
  // reported, but the mirror flag stays set.
  if (s->GetInt("multiview.render_mirror", 0)) {
    flags_ |= RENDER_MIRROR;
    if (!s->GetInt("mirrors.texture.enable", 0))
      qerr("multiview.render_mirror=1 uses mirror texture. Set mirrors.texture.enable to 1!");
    if (s->GetInt("multiview.double_mirror", 0)) flags_ |= DOUBLE_MIRROR;
  }
  if (s->GetInt("multiview.stereo_test", 0)) flags_ |= STEREO_TEST;
  eyeOffset = s->GetFloat("multiview.eye_offset", 0);
  focusDistance = s->GetFloat("multiview.focus_distance", 50);
}

// The settings choose the role once: a second call warns, changes nothing and still returns true.
// A slave only gets its client object here and starts connecting in Connect, while a master is
// already listening on return.
bool RMultiview::Create() {
  // Stands in when no settings were given, so each read below yields its default: a master on
  // PORT, bound to the loopback address, with both batches off.
  QInfo empty("", 0x4);
  QInfo *s = settings_ ? settings_ : &empty;
  if (server_ || client_) {
    qwarn("RMultiview:Create(); client already exists");
    return true;
  }
  const bool slave = s->GetInt("multiview.slave", 0) != 0;
  if (slave) {
    // A slave connects to the port the settings name, as its master listens.
    ReadSettings(s);
    client_ = new QNClient(1, "Multiview");
    return true;
  }
  port_ = s->GetInt("multiview.port", PORT);
  server_ = new QNServer;
  // Other machines reach the master only when the settings allow remote
  // peers, as they do for the multiplayer server.
  uint32_t bind = s->GetBool("multiplayer.allow_remote", false) ? INADDR_ANY : INADDR_LOOPBACK;
  if (!server_->Create(port_, MAX_SLAVES, bind))
    qfatal("Multiview: can't create server on port %d. Check firewall settings, or are you running "
           "Velkor "
           "twice?",
           port_);
  // The interval is in milliseconds, and -1, the default, switches the batch off. Anything lower
  // is raised to 0, so -5 means sending as often as the clock advances, not off.
  particleSync_ = s->GetInt("multiview.particle_sync", -1);
  if (particleSync_ < -1) particleSync_ = 0;
  texDamageSync_ = s->GetInt("multiview.cartexdmg_sync", -1);
  if (texDamageSync_ < -1) texDamageSync_ = 0;
  return true;
}

void RMultiview::Connect() {
  // Without a client this tries Create, which may make or keep a server instead when the settings
  // name no slave; the next check then ends the call.
  if (!client_) Create();
  if (!client_) return;
  // The host is read again, so a master changed in the settings since Create is used. The port
  // stays the one Create read.
  if (settings_) settings_->GetString("multiview.master", masterHost_, "");
  if (client_->Connect(masterHost_.GetCString(), port_, 1))
    qdbg("RMultiview: attempting connection to %s:%d\n", masterHost_.GetCString(), port_);
  else
    qwarn("RMultiview: can't connect to server");
}

bool RMultiview::IsConnected() const { return client_ && client_->IsConnected(); }

QNMessage *RMultiview::Receive() { return client_ ? client_->Receive() : nullptr; }

// Takes a message off the link before looking at the buffer, so with an unusable buffer that
// message is lost. The text is cut to fit: 10 bytes into a buffer of 8 give 7 bytes and the
// closing zero.
bool RMultiview::ReceiveText(char *text, int size) {
  QNMessage *m = Receive();
  if (!m || !text || size <= 0) return false;
  int n = m->GetLength() < size - 1 ? m->GetLength() : size - 1;
  memcpy(text, m->GetData(), size_t(n));
  text[n] = 0;
  return true;
}

int RMultiview::GetSlaveCount() const { return server_ ? server_->GetClientCount() : 0; }

int RMultiview::GetPort() const { return server_ ? server_->GetPort() : port_; }

const char *RMultiview::GetCarListDriver(int i) const {
  return i >= 0 && i < carListCount_ ? carListDrivers_[i] : "";
}

// Has to come before SendToAll, which uses server_ without checking it. It also fails on a machine
// where Create has not run yet.
bool RMultiview::OnMaster(const char *name) {
  if (server_) return true;
  qerr("%s: should not be called on client/slave machine (internal)", name);
  return false;
}

// The client number -1 addresses all slaves.
void RMultiview::SendToAll(QNMessage *m, bool flush) {
  server_->Send(m, -1);
  if (flush) server_->Flush();
}

namespace {

// Erases whatever the message held, so a message must be sent before the next one is begun in the
// same object. The type goes first, as one byte.
void BeginMessage(QNMessage *m, int type, bool reliable) {
  m->Clear(true);
  if (reliable) m->SetReliable();
  m->AddChar(char(type));
}

} // namespace

void RMultiview::SendStart() {
  if (!OnMaster("RMultiview::SendStart")) return;
  BeginMessage(message_, RMV_START, true);
  SendToAll(message_, true);
}

void RMultiview::SendBreak() {
  if (!OnMaster("RMultiview::SendBreak")) return;
  BeginMessage(message_, RMV_BREAK, true);
  SendToAll(message_, true);
}

void RMultiview::SendQuit() {
  if (!OnMaster("RMultiview::SendQuit")) return;
  BeginMessage(message_, RMV_QUIT, true);
  SendToAll(message_, true);
}

void RMultiview::SendScript(const char *line) {
  if (!OnMaster("RMultiview:SendScript")) return;
  BeginMessage(message_, RMV_SCRIPT, true);
  message_->AddString(line ? line : "");
  SendToAll(message_, true);
}

void RMultiviewPackRaceSettings(QInfo *settings, QNMessage *m) {
  BeginMessage(m, RMV_RACE_SETTINGS, true);
  // A key that is not set, or a null settings pointer, still adds an empty string. The reader can
  // thus count on one string for every key of the table.
  for (const char *key : RMV_RACE_SETTING_KEYS) {
    qstring value;
    if (settings) settings->GetString(key, value, "");
    m->AddString(value);
  }
}

void RMultiview::SendRaceSettings() {
  if (!OnMaster("RMultiview::SendRaceSettings")) return;
  RMultiviewPackRaceSettings(settings_, message_);
  // The same message goes out RACE_SETTINGS_REPEAT times and is flushed only with the last, so a
  // slave must be able to take the same settings more than once.
  for (int i = 0; i < RACE_SETTINGS_REPEAT; i++) SendToAll(message_, i == RACE_SETTINGS_REPEAT - 1);
}

void RMultiview::MakePacket_SendNewCar(RCar *car, QNMessage *m) {
  BeginMessage(m, RMV_NEW_CAR, true);
  int slot = RCTX->GetGridPosition(car);
  // The test for a null car matters: GhostCar returns null when there is no ghost, and two nulls
  // would otherwise compare as a ghost.
  const bool ghost = car && car == (vkMultiviewHost().GhostCar());
  const char *driver = vkMultiviewHost().DriverName(car);
  qdbg("RMultiview:MakePacket_SendNewCar: gridPos %d, ghost %d, shortName %s, objectID %d, driver "
       "%s\n",
       slot, ghost, car ? car->GetShortName() : "", car ? car->objectID : 0, driver ? driver : "");
  // A car without a grid place is sent as slot 0, so slot 0 on the slave does not prove that the
  // car holds that place. The log line above still shows the -1.
  if (slot == -1) {
    qdbg("Correcting gridPos=-1 to something meaningful\n");
    slot = 0;
  }
  m->AddChar(char(slot));
  m->AddBool(ghost);
  m->AddString(car ? car->GetShortName() : "");
  m->AddInt(car ? car->objectID : 0);
  // A car without a driver record is sent with a single space as the name, not with an empty
  // string.
  m->AddString(driver ? driver : " ");
}

void RMultiview::SendNewCar(RCar *car) {
  if (!OnMaster("RMultiview::SendNewCar") || !car) return;
  qdbg("RMultiview:SendNewCar(%s)\n", car->GetShortName());
  MakePacket_SendNewCar(car, message_);
  SendToAll(message_, true);
}

// The object ID and name are read from the car, so this has to be called while the car still
// exists.
void RMultiview::SendRemoveCar(RCar *car) {
  if (!OnMaster("RMultiview::SendRemoveCar") || !car) return;
  BeginMessage(message_, RMV_REMOVE_CAR, true);
  message_->AddInt(car->objectID);
  message_->AddString(car->GetShortName() ? car->GetShortName() : "");
  SendToAll(message_, true);
}

void RMultiview::SendSharedVarStackListServer() {
  if (!OnMaster("RMultiview::SendSharedVarStackListServer")) return;
  RNetworkHooks &h = vkNetworkHooks();
  BeginMessage(message_, RMV_SHARED_VARS, true);
  // Packs only the variables that changed, and sends nothing when the hook reports there were
  // none.
  if (h.PackSharedVariables(message_, true)) SendToAll(message_, true);
}

// Appends one emission to the batch that SendParticles sends later. Nothing is collected while the
// batch is switched off, so it cannot grow without ever being sent.
void RMultiview::AddParticle(const char *emitter, const float *position, const float *vector1,
                             const float *vector2, int count) {
  if (!OnMaster("RMultiview::AddParticle")) return;
  if (particleSync_ == -1 || !emitter || !position || count == 0) return;
  // The limit is tested before the entry is added, so a batch may end up longer than BATCH_LIMIT
  // by one entry. At 1700 bytes another one is still taken; at 1701 emissions are dropped until
  // the batch has been sent and reset.
  if (particleBatch_->GetLength() > BATCH_LIMIT) return;
  QNMessage *b = particleBatch_;
  b->AddString(emitter);
  for (int i = 0; i < 3; i++) b->AddFloat(position[i]);
  // Each optional vector is preceded by a flag, so the reader knows whether three floats follow or
  // the next field begins.
  b->AddBool(vector1 != nullptr);
  for (int i = 0; vector1 && i < 3; i++) b->AddFloat(vector1[i]);
  b->AddBool(vector2 != nullptr);
  for (int i = 0; vector2 && i < 3; i++) b->AddFloat(vector2[i]);
  b->AddInt(count);
}

// The car is named by its object ID, since a pointer means nothing on another machine. Entries are
// fixed in layout and dropped over the same limit as particles.
void RMultiview::AddCarTexDamage(int objectID, float amount, const float *point,
                                 const float *direction) {
  if (!OnMaster("RMultiview::AddCarTexDamage")) return;
  if (texDamageSync_ == -1 || !point || !direction) return;
  if (texDamageBatch_->GetLength() > BATCH_LIMIT) return;
  QNMessage *b = texDamageBatch_;
  b->AddInt(objectID);
  b->AddFloat(amount);
  for (int i = 0; i < 3; i++) b->AddFloat(point[i]);
  for (int i = 0; i < 3; i++) b->AddFloat(direction[i]);
}

// Sends a batch once its interval has passed. The lock is held through the send and the reset, so
// no entry can slip in between them and be erased unsent.
void RMultiview::SendBatch(QNMessage *batch, int32_t header, int sync, int32_t *lastSend,
                           int type) {
  if (sync == -1) return;
  // The emissions and dents come from the steps.
  RStepLock lock;
  const int t = clock_();
  // The interval must be exceeded, not just reached: with a sync of 50 and a last send at 1000,
  // the call at 1050 returns and the one at 1051 goes on.
  if (sync + *lastSend >= t) return;
  // An empty batch sends nothing, but the interval starts again all the same.
  if (batch->GetLength() > header) {
    SendToAll(batch, true);
    ResetBatch(batch, type, type == RMV_PARTICLES ? &particleHeader_ : &texDamageHeader_);
  }
  *lastSend = t;
}

void RMultiview::SendParticles() {
  if (!OnMaster("RMultiview::SendParticles")) return;
  SendBatch(particleBatch_, particleHeader_, particleSync_, &lastParticleSend_, RMV_PARTICLES);
}

void RMultiview::SendCarTexDmg() {
  if (!OnMaster("RMultiview::SendCarTexDmg")) return;
  SendBatch(texDamageBatch_, texDamageHeader_, texDamageSync_, &lastTexDamageSend_, RMV_TEX_DAMAGE);
}

// Fills state_ from the live world, so the caller must hold the step lock, as SendState does.
void RMultiview::CaptureState() {
  RMultiviewState &s = state_;
  s.simTime = RCTX->time ? RCTX->time->GetSimTime() : 0;
  // These are set before the host is asked, so a host that fills in nothing leaves no ghost or
  // readiness over from the previous frame.
  s.allClientsReady = false;
  s.hasGhost = false;
  RMultiviewHost &h = vkMultiviewHost();
  h.CaptureWorld(&s);
  int n = SceneCarCount();
  if (n > RMultiviewState::MAX_CARS) n = RMultiviewState::MAX_CARS;
  // Reset after the host's call, so the number of cars comes from this loop alone, whatever the
  // host wrote there.
  s.carCount = 0;
  for (int i = 0; i < n; i++) {
    RCar *car = SceneCar(i);
    if (!car) break; // the stream stops at an empty slot
    RMultiviewCaptureCar(car, &s.cars[s.carCount++]);
  }
}

// Without slaves the capture is skipped, lock and all. Only the copying runs under the lock;
// packing and sending work on the copy, so they do not hold up the steps.
void RMultiview::SendState() {
  if (!server_ || server_->GetClientCount() == 0) return;
  {
    // The cars and the race are the steps' own.
    RStepLock lock;
    CaptureState();
  }
  // A camera position that is not a number stops the whole state for this frame, so the slaves go
  // on with the last one they received.
  if (std::isnan(state_.eye[0]) || std::isnan(state_.eye[1]) || std::isnan(state_.eye[2])) {
    qerr("RMultiview:SendState(); vf->x NaN");
    return;
  }
  // Each packed message moves next past the cars it took, until all are sent. The test comes last,
  // so a state without cars still goes out once with its camera. If a message held 6 of 14 cars,
  // next would run 6, 12, 14 in three messages.
  int next = 0;
  do {
    RMultiviewPackState(state_, next, message_);
    server_->Send(message_, -1);
  } while (next < state_.carCount);
}

void RMultiview::SendCarList() {
  if (!server_ || server_->GetClientCount() == 0) return;
  // Only calls made with a slave connected are counted, and every hundredth one sends. The list
  // goes unreliably; a lost one is made good by the next.
  if (++carListCounter_ < CAR_LIST_EVERY) return;
  carListCounter_ = 0;
  BeginMessage(message_, RMV_CAR_LIST, false);
  int n = SceneCarCount();
  if (n > RMultiviewState::MAX_CARS) n = RMultiviewState::MAX_CARS;
  message_->AddChar(char(n));
  RMultiviewHost &h = vkMultiviewHost();
  for (int i = 0; i < n; i++) {
    RCar *car = SceneCar(i);
    // The count has already been written, so an empty slot needs a filler entry to keep the list
    // in step with it. CaptureState, by contrast, stops at such a slot.
    if (!car) {
      message_->AddInt(0);
      message_->AddString("*no car*");
      continue;
    }
    const char *driver = h.DriverName(car);
    message_->AddInt(car->objectID);
    message_->AddString(driver ? driver : "*no driver*");
  }
  server_->Send(message_, -1);
}

// On the master every connected slave with a valid ID must have reported ready; with no slaves the
// answer is true.
bool RMultiview::AreAllSlavesReady() {
  if (server_) {
    for (int i = 0; i < server_->GetClientCount(); i++) {
      QNServerClient *c = server_->GetClient(i);
      if (c && c->clientID >= 0 && !readyClients_.count(c->clientID)) return false;
    }
    return true;
  }
  // Without a server the question becomes whether enough cars are in the scene: with 8 expected, 7
  // cars give false and 8 give true. When the setting is absent, 0 are expected and the answer is
  // true.
  int expected = settings_ ? settings_->GetInt("race.expected_cars", 0) : 0;
  return SceneCarCount() >= expected;
}
