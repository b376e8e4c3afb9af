// Both ends of the multiview link: the master's receive step (readiness,
// car requests, late slaves) and the slave's side, which puts what the
// master sends into its own scene.
#include "engine/network/rmultiview.h"

#include "engine/car/rcar.h"
#include "engine/core/rcontext.h"
#include "engine/core/rsteplock.h"
#include "engine/network/rnetworkhooks.h"
#include "ulmo/qnclient.h"
#include "ulmo/qneventqueue.h"
#include "ulmo/qnmessage.h"
#include "ulmo/qnserver.h"
#include "vendax/core/log.h"
#include "vendax/core/qinfo.h"

#include <cstring>

namespace {

int LinkCarCount() { return RCTX->GetCarCount(); }

// Searches the context's cars, then the host's ghost, which is asked for separately. An unknown
// object ID gives nullptr, which the callers take as no such car.
RCar *FindCar(int objectID) {
  for (int i = 0; i < LinkCarCount(); i++)
    if (RCar *car = RCTX->GetCar(i); car && car->objectID == objectID) return car;
  if (RCar *ghost = vkMultiviewHost().GhostCar())
    if (ghost->objectID == objectID) return ghost;
  return nullptr;
}

// Callback for RMultiviewUnpackState, which can't know the length of a car's record without the
// wheel count; -1 makes it stop reading cars.
int WheelsOf(int objectID, void *) {
  RCar *car = FindCar(objectID);
  return car ? car->wheelCount : -1;
}

bool GameRuns() {
  RMultiviewHost &h = vkMultiviewHost();
  return h.GameState() != 0;
}

void ReadVector(QNMessage *m, float *v) {
  for (int i = 0; i < 3; i++) v[i] = m->GetFloat();
}

bool Has(QNMessage *m, int n) { return m->GetLength() - m->GetReadIndex() >= n; }

} // namespace

// Handles ready messages and car requests itself and hands any other message back, rewound, so
// that the caller reads the type byte again. The caller must finish with it before calling again,
// as the next receive ends its life. Connection events wait until the messages run out or the
// frame's limit is reached.
QNMessage *RMultiview::HandleServer() {
  if (!server_) return nullptr;
  // frameMessages_ is a member because one Update calls this repeatedly; a local count would start
  // over after each message handed back.
  while (frameMessages_ < MAX_MESSAGES_PER_FRAME) {
    QNMessage *m = server_->Receive();
    if (!m) break;
    frameMessages_++;
    m->Rewind(true);
    const int type = uint8_t(m->GetChar());
    const int sender = m->GetSender();
    if (type == RMV_READY) {
      RCTX->ConsolePrint("MV srv: client %d says MSG_READY\n", sender);
      // A sender the server no longer knows is left out: its disconnect may have been handled
      // already, and nothing would erase it again.
      if (server_->FindClient(sender) >= 0) readyClients_.insert(sender);
      // The session's server hears that this machine's slaves may be ready.
      vkMultiviewHost().ClientStatus();
    } else if (type == RMV_CARS_REQUEST) {
      const int slaveCars = uint8_t(m->GetChar());
      if (slaveCars == LinkCarCount()) {
        RCTX->ConsolePrint("  already enough cars; ignore car req\n");
        continue;
      }
      // The answer goes out of its own buffer: m is the server's receive
      // message, valid only until the next receive.
      for (int i = 0; i < LinkCarCount(); i++)
        if (RCar *car = RCTX->GetCar(i)) {
          MakePacket_SendNewCar(car, message_);
          server_->Send(message_, sender);
        }
      if (RCar *ghost = vkMultiviewHost().GhostCar()) {
        MakePacket_SendNewCar(ghost, message_);
        server_->Send(message_, sender);
      }
      server_->Flush();
    } else {
      m->Rewind(true);
      return m;
    }
  }
  while (QNNetEvent *e = server_->GetEventQueue()->Get()) {
    if (e->type == QNNetEvent::DISCONNECT) {
      readyClients_.erase(e->clientID);
      continue;
    }
    if (e->type != QNNetEvent::CONNECT) continue;
    RCTX->ConsolePrint("Multiview: Client %d connected\n", e->clientID);
    // A late slave joins the session that runs.
    if (GameRuns()) {
      // The settings go first, so that they are there when the start arrives.
      SendRaceSettings();
      SendStart();
    }
  }
  return nullptr;
}

void RMultiview::SendCarsRequest() {
  if (!client_) return;
  message_->Clear(true);
  message_->SetReliable();
  message_->AddChar(char(RMV_CARS_REQUEST));
  int n = LinkCarCount();
  // The count travels in one byte and so stops at 255; 300 cars cast straight down would read as
  // 44.
  message_->AddChar(char(n > 255 ? 255 : n));
  RCTX->ConsolePrint("RMV:SendCarsRequest\n");
  client_->Send(message_);
  client_->Flush();
}

void RMultiview::SendReady() {
  if (!client_) return;
  message_->Clear(true);
  message_->SetReliable();
  message_->AddChar(char(RMV_READY));
  client_->Send(message_);
  client_->Flush();
}

void RMultiview::SendSharedVarStackListClient() {
  if (!client_) return;
  RNetworkHooks &h = vkNetworkHooks();
  message_->Clear(true);
  message_->SetReliable();
  message_->AddChar(char(RMV_SHARED_VARS));
  // A false here sends nothing, and the begun message is wiped by the next Clear. A packed one
  // waits for the flush at the end of Update.
  if (!h.PackSharedVariables(message_, true)) return;
  qdbg("SendSharedVarStackListClient\n");
  client_->Send(message_);
}

void RMultiview::HandleClient() {
  if (!client_) return;
  for (int n = 0; n < MAX_MESSAGES_PER_FRAME; n++) {
    QNMessage *m = client_->Receive();
    if (!m) break;
    HandleSlaveMessage(m);
  }
  // Once connected: the cars it lacks, then it is ready for the session.
  const bool connected = client_->IsConnected();
  // wasConnected_ limits this to the moment of connecting. Once a drop has been seen here it is
  // false again, so a reconnect asks for the cars and reports ready anew.
  if (connected && !wasConnected_) {
    SendCarsRequest();
    SendReady();
  }
  wasConnected_ = connected;
}

// The handlers read on from behind the type byte, except ApplyState, whose unpacker rewinds and
// reads the type itself.
void RMultiview::HandleSlaveMessage(QNMessage *m) {
  m->Rewind(true);
  if (!Has(m, 1)) return;
  const int type = uint8_t(m->GetChar());
  RMultiviewHost &h = vkMultiviewHost();
  switch (type) {
    case RMV_START:
    case RMV_BREAK:
    case RMV_QUIT:
      h.Command(type);
      break;
    case RMV_SCRIPT: {
      char line[1024];
      m->GetString(line, sizeof(line));
      h.RunScript(line);
      break;
    }
    case RMV_RACE_SETTINGS:
      ApplyRaceSettings(m);
      break;
    case RMV_STATE:
      ApplyState(m);
      break;
    case RMV_NEW_CAR:
      ApplyNewCar(m);
      break;
    case RMV_REMOVE_CAR: {
      int objectID = m->GetInt();
      if (RCar *car = FindCar(objectID); car) h.RemoveCar(car);
      break;
    }
    case RMV_SHARED_VARS:
      vkNetworkHooks().UnpackSharedVariables(m, false);
      break;
    case RMV_PARTICLES:
      ApplyParticles(m);
      break;
    case RMV_TEX_DAMAGE:
      ApplyTexDamage(m);
      break;
    case RMV_CAR_LIST:
      ApplyCarList(m);
      break;
    default:
      break; // what this slave does not know it leaves alone
  }
}

// The texts carry no keys and are matched by their place in RMV_RACE_SETTING_KEYS, so both ends
// need the same list. The host is told once, after the last text, and only if one differed.
void RMultiview::ApplyRaceSettings(QNMessage *m) {
  // The master sends them several times: the same values again change
  // nothing.
  char value[256];
  bool changed = false;
  for (const char *key : RMV_RACE_SETTING_KEYS) {
    if (!Has(m, 2)) return;
    m->GetString(value, sizeof(value));
    if (!settings_) continue;
    qstring old;
    settings_->GetString(key, old, "");
    if (strcmp(old.GetCString() ? old.GetCString() : "", value) == 0) continue;
    settings_->SetString(key, value);
    changed = true;
  }
  raceSettingsCount_++;
  if (changed) vkMultiviewHost().RaceSettings();
}

void RMultiview::ApplyState(QNMessage *m) {
  RMultiviewHost &h = vkMultiviewHost();
  RMultiviewState &s = state_;
  // Must be set before unpacking: with a car unknown here, the unpacker needs it to work out where
  // the tail starts.
  s.hasGhost = h.GhostCar() != nullptr;
  if (!RMultiviewUnpackState(m, &WheelsOf, nullptr, &s)) return;
  stateCount_++;
  {
    // The steps (and the frame's paint) see each car whole.
    RStepLock lock;
    for (int i = 0; i < s.carCount; i++) RMultiviewApplyCar(s.cars[i], FindCar(s.cars[i].objectID));
    h.ApplyWorld(s);
  }
  // Only the camera and frame fields are kept, for MakeView, without the car array. A rejected
  // message has returned above, so the last view stands.
  lastState_.simTime = s.simTime;
  lastState_.carCount = s.carCount;
  lastState_.hasGhost = s.hasGhost;
  lastState_.raceState = s.raceState;
  lastState_.focusIndex = s.focusIndex;
  memcpy(lastState_.eye, s.eye, sizeof(s.eye));
  memcpy(lastState_.lookAt, s.lookAt, sizeof(s.lookAt));
  memcpy(lastState_.up, s.up, sizeof(s.up));
  memcpy(lastState_.angles, s.angles, sizeof(s.angles));
  lastState_.fov = s.fov;
  lastState_.cameraMethod = s.cameraMethod;
  lastState_.projectDown = s.projectDown, lastState_.projectUp = s.projectUp;
}

void RMultiview::ApplyNewCar(QNMessage *m) {
  const int slot = uint8_t(m->GetChar());
  const bool ghost = m->GetBool();
  char carDir[256], driver[128];
  m->GetString(carDir, sizeof(carDir));
  const int objectID = m->GetInt();
  m->GetString(driver, sizeof(driver));
  // A car asked for twice, or sent on its join and again on its grid slot,
  // comes once.
  if (FindCar(objectID)) return;
  RMultiviewHost &h = vkMultiviewHost();
  h.AddCar(slot, ghost, carDir, objectID, driver);
}

void RMultiview::ApplyParticles(QNMessage *m) {
  RMultiviewHost &h = vkMultiviewHost();
  char name[128];
  // Events follow one another without a count. At least 15 bytes must be left: 2 for the name, 12
  // for the position and 1 for the first flag.
  while (Has(m, 2 + 12 + 1)) {
    float position[3], v1[3], v2[3];
    m->GetString(name, sizeof(name));
    if (!Has(m, 12 + 1)) return;
    ReadVector(m, position);
    const bool has1 = m->GetBool();
    if (has1) ReadVector(m, v1);
    const bool has2 = Has(m, 1) && m->GetBool();
    if (has2) ReadVector(m, v2);
    if (!Has(m, 4)) return;
    const int count = m->GetInt();
    // A vector that was not sent reaches the host as nullptr, not as zeros.
    h.Particle(name, position, has1 ? v1 : nullptr, has2 ? v2 : nullptr, count);
  }
}

void RMultiview::ApplyTexDamage(QNMessage *m) {
  RMultiviewHost &h = vkMultiviewHost();
  // Each event takes 32 bytes. With 70 left, two are read and the last 6 are ignored.
  while (Has(m, 4 + 4 + 24)) {
    const int objectID = m->GetInt();
    const float amount = m->GetFloat();
    float point[3], direction[3];
    ReadVector(m, point);
    ReadVector(m, direction);
    // Looked up only after the whole event is read, so that an unknown car still leaves the reader
    // at the next event.
    RCar *car = FindCar(objectID);
    if (car) h.CarTexDamage(car, amount, point, direction);
  }
}

void RMultiview::ApplyCarList(QNMessage *m) {
  int n = uint8_t(m->GetChar());
  if (n > RMultiviewState::MAX_CARS) n = RMultiviewState::MAX_CARS;
  carListCount_ = 0;
  for (int i = 0; i < n && Has(m, 4 + 2); i++) {
    carListIDs_[i] = m->GetInt();
    m->GetString(carListDrivers_[i], CAR_LIST_NAME);
    // Raised entry by entry, so a list cut after three names counts 3, whatever number was
    // announced.
    carListCount_ = i + 1;
  }
}

// A machine with a server acts as master, otherwise as slave. The master takes in its messages
// before it sends, and the limit that HandleServer counts against starts afresh here.
void RMultiview::Update() {
  frameMessages_ = 0;
  if (server_) {
    while (QNMessage *m = HandleServer()) {
      // The slaves' shared variables; nothing else comes from them.
      if (uint8_t(m->GetChar()) == RMV_SHARED_VARS) vkNetworkHooks().UnpackSharedVariables(m, true);
    }
    SendState();
    SendCarList();
    SendParticles();
    SendCarTexDmg();
    server_->Flush();
  } else if (client_) {
    HandleClient();
    client_->Flush();
  }
}
