// Cars joining, leaving and moving in a session: grants of grid slots, the
// loading and classing of a granted car, removals, car states, collisions.
#include "engine/car/rbody.h"
#include "engine/car/rcar.h"
#include "engine/car/rengine.h"
#include "engine/car/rgearbox.h"
#include "engine/car/rnetcarpredictor.h"
#include "engine/car/rtelemetry.h"
#include "engine/car/rwheel.h"
#include "engine/core/rcontext.h"
#include "engine/core/rflags.h"
#include "engine/core/rsceneview.h"
#include "engine/core/rsteplock.h"
#include "engine/network/rmessage.h"
#include "engine/network/rnetwork.h"
#include "engine/network/rnetworkhooks.h"
#include "ulmo/qnmessage.h"
#include "ulmo/qnserver.h"
#include "vendax/core/log.h"
#include "vendax/core/qinfo.h"
#include "vendax/core/qrandom.h"

#include <cmath>
#include <cstring>

namespace {

enum { SESSION_QUALIFYING = 1, RACING_CLASS_RALLY = 1, MAX_PLACES = 50 };

// The default also applies when the context has no settings loaded.
int SettingInt(const char *key, int def) { return RCTX->info ? RCTX->info->GetInt(key, def) : def; }

// The track's grid or pit places in use (kind 0 or 1).
int PlaceCount(int kind) {
  DVector3 from, to;
  // Counts up from place 0 and stops at the first one the track doesn't give, so a gap ends the
  // count. The result is at most 50.
  int n = 0;
  while (n < MAX_PLACES && RCTX->GetTrackPlace(kind, n, &from, &to)) n++;
  return n;
}

// A received float that is not a number or infinite becomes 0, as senders
// write it: it would otherwise reach the physics.
float GetFinite(QNMessage *m) {
  float f = m->GetFloat();
  return std::isfinite(f) ? f : 0.0f;
}

void AddVector(QNMessage *m, const DVector3 &v) {
  m->AddFloat(v.x);
  m->AddFloat(v.y);
  m->AddFloat(v.z);
}

// One statement a component keeps the reads in the order AddVector wrote them; as arguments of a
// single call their order would be unspecified.
DVector3 GetVector(QNMessage *m) {
  DVector3 v;
  v.x = GetFinite(m);
  v.y = GetFinite(m);
  v.z = GetFinite(m);
  return v;
}

void AddQuaternion(QNMessage *m, const DQuaternion &q) {
  m->AddFloat(q.w);
  m->AddFloat(q.x);
  m->AddFloat(q.y);
  m->AddFloat(q.z);
}

// The order is w, x, y, z, as AddQuaternion writes it, each read in its own statement.
DQuaternion GetQuaternion(QNMessage *m) {
  DQuaternion q;
  q.w = GetFinite(m);
  q.x = GetFinite(m);
  q.y = GetFinite(m);
  q.z = GetFinite(m);
  return q;
}

// An AI car's random start: facing along the track from the middle of a
// random spline line to the middle of the next.
bool RandomScenarioPlace(RNetworkHooks &h, int lines, RCarPlace *place) {
  // Line k + 1 is needed too, hence lines - 1: with 5 lines k goes up to 3. The caller must see to
  // it that there are at least 2, as 1 would make this a division by zero.
  int k = QRandom() % (lines - 1);
  DVector3 l0, r0, l1, r1;
  if (!h.TrackLineEnds(k, &l0, &r0) || !h.TrackLineEnds(k + 1, &l1, &r1)) return false;
  place->from = (l1 + r1) * 0.5f;
  place->to = (l0 + r0) * 0.5f;
  RCTX->ConsolePrint("Random warp to spline line %d\n", k);
  return true;
}

} // namespace

bool vkIsSafeCarName(const char *name) {
  // The plain-name test comes first, then the length. A ".." is refused anywhere, so "a..b" fails
  // as well.
  if (!RCarIsPlainName(name) || strlen(name) > 63) return false;
  return strstr(name, "..") == nullptr;
}

// Decides on a request for a car and answers through OutNewCar: a grant goes to everyone, a
// refusal to the sender alone. All fields are read into locals first, because the answer is built
// in the same message.
void RMessage::InRequestNewCar() {
  Start();
  char car[STRING_BUFFER], driver[STRING_BUFFER], customer[STRING_BUFFER], setup[STRING_BUFFER];
  message->GetString(car, sizeof car);
  int carFlags = message->GetInt();
  // Through uint8_t, since char may be signed: slot 200 would otherwise come out as -56.
  int wanted = uint8_t(message->GetChar());
  message->GetString(driver, sizeof driver);
  message->GetString(customer, sizeof customer);
  int objectID = message->GetInt();
  message->GetString(setup, sizeof setup);
  RCTX->ConsolePrint("InReqNW: %s [%d] on gridPos %d\n", car, objectID, wanted);

  const char *reason = nullptr;
  int gridCount = PlaceCount(0);
  RNetworkHooks &h = vkNetworkHooks();
  if (!vkIsSafeCarName(car)) {
    reason = "Car name not accepted.";
  } else if (!network_->IsCarAllowed(car)) {
    reason = "Car not allowed on server.";
  } else {
    h.PrintGrid("InRequestNewCar");
    // A request that comes again gets its first slot back instead of a second one. Where the car
    // is already loaded, InNewCar drops the repeated grant.
    int seen = RCTX->FindGridSlotOfObject(objectID);
    if (seen >= 0) {
      RCTX->ConsolePrint("This car request was already seen.\n");
      OutNewCar(true, car, sender, seen, carFlags, objectID, customer, nullptr, driver, true,
                setup);
      return;
    }
    // Places count from 0, so on a track with 20 of them a wish for 25 becomes 19.
    if (wanted >= gridCount) {
      qwarn("Gridpos %d larger than track gridpos count (%d); capping", wanted, gridCount);
      wanted = gridCount - 1;
    }
    int slot = RCTX->FindEmptyGridPosition(wanted);
    RCTX->ConsolePrint("Gridpos: %d requested, %d assigned.\n", wanted, slot);
    if (slot < 0) {
      reason = "No more space on the grid.";
    } else if (slot >= gridCount) {
      reason = "Not enough grid positions defined in track to place car.";
    } else {
      // Has to come before OutNewCar, which on the server runs InNewCar at once: that puts the
      // car's scene index in place of the -2, and reserving afterwards would overwrite it. The
      // object ID stored here is what the search for repeated requests looks for.
      RCTX->SetGridSlot(slot, -2, objectID);
      h.PrintGrid("InRequestNewCar reserve");
      OutNewCar(true, car, sender, slot, carFlags, objectID, customer, nullptr, driver, true,
                setup);
      return;
    }
  }
  qdbg("RMessage:InRequestNewCar(); deny car (%s)", reason);
  OutNewCar(false, nullptr, sender, 0, 0, 0, nullptr, reason, nullptr, false, nullptr);
}

// clientID is the owner written into the message, not the address: without toAll the answer goes
// to the member sender, which the caller must have set.
void RMessage::OutNewCar(bool granted, const char *carName, int clientID, int gridPosition,
                         int carFlags, int objectID, const char *customerID, const char *reason,
                         const char *driverName, bool toAll, const char *setup) {
  Begin(NEW_CAR, true);
  if (granted) {
    message->AddChar(1);
    message->AddString(carName ? carName : "");
    message->AddChar(char(clientID));
    message->AddInt(objectID);
    message->AddChar(char(gridPosition));
    message->AddInt(carFlags);
    message->AddString(driverName ? driverName : "");
    message->AddString(customerID ? customerID : "<playerID>");
    message->AddString(setup ? setup : "");
  } else {
    // A refusal is just this 0 and the reason, and InNewCar stops reading after them.
    message->AddChar(0);
    message->AddString(reason ? reason : "<no_reason>");
  }
  if (toAll)
    SendToAll();
  else
    SendToClient(sender);
  // The server loads the car from the message it has just built, without waiting for it over the
  // network. For a car it already has, as when InRequestCars calls, InNewCar returns early. With
  // here_ set a refusal goes there too, so that its reason is printed.
  if (here_ || (granted && OnServer())) InNewCar();
}

void RMessage::RequestNewCarHere(const char *carName, int carFlags, int gridPosition,
                                 const char *driverName, const char *customerID, int objectID,
                                 const char *setup) {
  BuildRequestNewCar(carName, carFlags, gridPosition, driverName, customerID, objectID, setup);
  // Stands in for a received sender: it becomes the car's owner in the grant, and InNewCar
  // compares that owner with GetClientID() to tell a local car from a network one.
  sender = network_->GetClientID();
  // Set only around this call. It makes OutNewCar hand its answer to InNewCar on a machine that is
  // no server.
  here_ = true;
  InRequestNewCar();
  here_ = false;
}

// Tells one client of the cars already in the scene, a grant for each, leaving out those it owns
// itself.
void RMessage::InRequestCars(int clientID) {
  int n = RCTX->GetCarCount();
  for (int i = 0; i < n; i++) {
    RCar *car = RCTX->GetCar(i);
    if (!car) continue;
    // The owner travels as one byte, so -1 would arrive as 255.
    if (car->ownerClient == -1) {
      qwarn("RMessage:InRequestCars() BUG; car %d has no client", i);
      continue;
    }
    if (car->ownerClient == clientID) continue;
    // OutNewCar addresses its answer by this member when toAll is false.
    sender = clientID;
    OutNewCar(true, car->GetShortName(), car->ownerClient, RCTX->GetGridPosition(car),
              int(car->flags), car->objectID, nullptr, nullptr, car->nameText.GetCString(), false,
              "");
  }
}

// Loads a granted car and brings it into the session: checks, loading, its role, the grid slot, a
// starting place, the scene, and last those who are told of it. Everything is read into locals at
// the top, because OutClientStatus near the end builds in the same message.
void RMessage::InNewCar() {
  Start();
  if (!message->GetChar()) {
    char reason[STRING_BUFFER];
    message->GetString(reason, sizeof reason);
    RCTX->ConsolePrint("Car rejected: %s\n", reason);
    return;
  }
  char name[STRING_BUFFER], driver[STRING_BUFFER], customer[STRING_BUFFER], setup[STRING_BUFFER];
  message->GetString(name, sizeof name);
  int owner = uint8_t(message->GetChar());
  int objectID = message->GetInt();
  int grid = uint8_t(message->GetChar());
  uint32_t carFlags = uint32_t(message->GetInt());
  message->GetString(driver, sizeof driver);
  message->GetString(customer, sizeof customer);
  message->GetString(setup, sizeof setup);
  // A repeated grant: the slot, or the object, has its car already.
  if (RCTX->GetGridCar(grid) || FindCarByID(objectID)) return;
  if (!vkIsSafeCarName(name)) {
    RCTX->ConsolePrint("Car name '%s' refused\n", name);
    return;
  }
  // A full scene takes no more: refused before the car loads or anything
  // hears of it, the slot reserved for it free again.
  if (RCTX->GetCarCount() >= RSceneView::MAX_CARS) {
    RCTX->ConsolePrint("Car '%s' refused: the scene holds %d cars already\n", name,
                       int(RSceneView::MAX_CARS));
    RCTX->FreeGridPosition(grid);
    return;
  }

  RNetworkHooks &h = vkNetworkHooks();
  // Both ways out of the load below must undo this pause.
  RCTX->Pause(true);
  RCar *car = new RCar(name, 0);
  car->ownerClient = owner;
  car->SetObjectID(objectID);
  car->setupName = setup;
  if (!RCTX->multiviewSlave) {
    qdbg("QUICK MV new car\n");
    h.MultiviewSendNewCar(car);
  }
  if (!car->Load()) {
    RCTX->ConsolePrint("Can't load car '%s'; see QLOG", name);
    qwarn("Can't load car '%s'", name);
    // The car is not in the scene yet, so it is still this method's to delete. After AddCarToScene
    // has refused it, that is no longer so.
    delete car;
    h.BreakGame();
    RCTX->Pause(false);
    return;
  }
  RCTX->Pause(false);

  bool audience = RCTX->flags & RMF_AUDIENCE;
  // For an audience every car is a network car; otherwise only those of other clients are. This
  // client's first car is the player's, and each further one is driven by AI. The slots are
  // counted before SetGridSlot below enters this car.
  if (audience || owner != network_->GetClientID()) {
    RCTX->ConsolePrint("This is a NETWORK car (%s/%d)\n", name, objectID);
    car->SetNetworkCar(true);
  } else if (RCTX->GetGridSlotsOfClient(owner) == 0) {
    RCTX->ConsolePrint("This is a local player car\n");
    car->ApplyLevel();
  } else {
    car->EnableAI();
    if (carFlags & RCAR_TRAFFIC) {
      car->flags |= RCAR_TRAFFIC;
      RCTX->ConsolePrint("This is a local traffic car\n");
    }
    if (SettingInt("race.pace_car.enable", 0)) {
      car->MakePaceCar();
      RCTX->ConsolePrint("This is a local PACE/AI car\n");
    } else {
      RCTX->ConsolePrint("This is a local AI car\n");
    }
  }
  // Comes after the roles are settled, so that it can turn the player's car over to the AI but
  // leaves network cars alone.
  if (SettingInt("dbg_car.start_ai", 0) && !audience && !car->IsNetworkCar() &&
      !RCTX->multiviewSlave) {
    RCTX->ConsolePrint("Start_ai=1, enable AI for car\n");
    car->EnableAI();
  }
  // The car isn't in the scene yet; the count is the index it will get, 3 when cars 0 to 2 are
  // there. That holds only if no car joins or leaves before AddCarToScene.
  RCTX->SetGridSlot(grid, RCTX->GetCarCount(), objectID);
  if (!RCTX->multiviewSlave) {
    qdbg("Medium-quick MV new car (known grid position)\n");
    h.MultiviewSendNewCar(car);
  }

  int lines = h.TrackLineCount();
  RCarPlace random;
  // The order of the tests matters: RandomScenarioPlace needs lines to be at least 2. If it finds
  // no place, the car falls through to the ordinary start.
  if (car->IsAI() && SettingInt("race.ai.random_scenario", 0) && lines >= 2 &&
      RandomScenarioPlace(h, lines, &random)) {
    car->Warp(random, true);
  } else if (RCTX->race.sessionType != SESSION_QUALIFYING) {
    if (RCTX->GetTrackRacingClass() == RACING_CLASS_RALLY) {
      qdbg("Rally cars all get warped to gridpos 0\n");
      car->WarpToGridOrPit(0, 0);
    } else {
      qdbg("Circuit cars get warped to gridpos N\n");
      car->WarpToGridOrPit(0, grid);
    }
  } else if (SettingInt("race.qualify_start", 1) == 1) {
    car->WarpToGridOrPit(0, 0);
  } else {
    int pits = PlaceCount(1);
    // Cars beyond the last pit share it: with 10 pits, grid slot 12 gets pit 9.
    car->WarpToGridOrPit(1, grid < pits ? grid : pits - 1);
  }
  RCar *ghost = nullptr;
  // Only a car driven here by the player gets a ghost, so this must follow the choices of AI and
  // network car above.
  if (!car->IsAI() && !car->IsNetworkCar()) ghost = h.MakeGhostCar(car);
  car->nameText = driver;
  h.BindDriver(grid, car, driver, customer);

  // The replay notes the car joining at the scene index it is about to get.
  RCTX->RecordCarName(name, RCTX->GetCarCount());
  if (!RCTX->AddCarToScene(car)) {
    // Refused, and deleted: nothing below may reach it.
    RCTX->ConsolePrint("Car '%s' refused by the scene\n", name);
    RCTX->FreeGridPosition(grid);
    return;
  }
  OutClientStatus();
  h.StatsJoin(car, driver);
  // The ghost is announced only now that the scene has taken its car.
  if (ghost && !RCTX->multiviewSlave) {
    ghost->ownerClient = car->ownerClient;
    h.MultiviewSendNewCar(ghost);
  }
  if (RCTX->GetCamMode() == 4) h.SetInitialCamera();
  RCTX->RunScript("oncar", true);
  if (network_->GetFlags() & RNetwork::PUBLIC) {
    RCTX->ConsolePrint("Notifying list server (%s) of car.\n", network_->GetListServer());
    RCTX->ConsolePrint("Notification result: %d\n", network_->NotifyRace() ? 1 : 0);
  }
  if (SettingInt("state.auto_load", 0)) h.LoadState();
}

// The grid slot is all that names the car in this message, so call it while the car still holds
// its slot.
void RMessage::OutRemoveCar(RCar *car) {
  int slot = RCTX->GetGridPosition(car);
  RCTX->ConsolePrint("OutRemoveCar car at gridPos %d\n", slot);
  Begin(REMOVE_CAR, true);
  message->AddChar(char(slot));
  SendToAll();
}

void RMessage::InRemoveCar() {
  Start();
  int slot = uint8_t(message->GetChar());
  RCar *car = RCTX->GetGridCar(slot);
  // A slot with no car in it is ignored.
  if (!car) return;
  RCTX->ConsolePrint("Car %s removed from server\n", car->GetShortName());
  RCTX->RemoveCarFromScene(car);
}

// Sends the state of a car driven on this machine. The fields carry no tags or count, so
// InCarState must read them in just this order, and it loops over its own car's wheelCount: both
// ends need the same number of wheels.
void RMessage::OutCarState(RCar *car) {
  if (!car || car->IsNetworkCar() || !car->body) return;
  // A server with one client at most has nobody else to tell.
  if (OnServer() && (!network_->GetServer() || network_->GetServer()->GetClientCount() <= 1))
    return;
  Begin(CAR_STATE, false);
  message->AddInt(car->objectID);
  AddVector(message, car->body->position);
  AddQuaternion(message, car->body->orientation);
  AddVector(message, car->body->velocity);
  DVector3 acc;
  if (car->telemetry)
    acc = DVector3(car->telemetry->acc[0], car->telemetry->acc[1], car->telemetry->acc[2]);
  AddVector(message, acc);
  for (int i = 0; i < car->wheelCount; i++) {
    RWheel *w = car->wheel[i];
    // A missing wheel still sends five zeros, keeping the fields behind it in place.
    message->AddFloat(w ? w->centre.y : 0);
    message->AddFloat(w ? w->steerAngle : 0);
    message->AddFloat(w ? w->slipRatio : 0);
    message->AddFloat(w ? w->skidLat : 0);
    message->AddFloat(w ? w->skidLong : 0);
  }
  message->AddFloat(car->engine ? car->engine->rotationV : 0);
  message->AddFloat(car->controls.throttle);
  message->AddFloat(car->GetBrakes());
  // The low four bits hold the gear and the flags sit above them: gear 3 with the horn on is 0x23.
  int bits = (car->gearbox ? car->gearbox->curGear : 0) & STATE_GEAR;
  if (car->controls.horn != 0) bits |= STATE_HORN;
  if (car->IsHidden()) bits |= STATE_HIDDEN;
  if (car->wheelCount > 0 && car->wheel[0] && car->wheel[0]->rotV < 0) bits |= STATE_BACKWARDS;
  message->AddChar(char(bits));
  message->AddFloat(car->engine ? car->engine->torque : 0);
  message->AddInt(car->raceFlags);
  SendToServer();
}

// On the server a client's state is checked, restamped and passed on to the others before it is
// used here; elsewhere it is only used. A car of this machine's own is never changed by it.
void RMessage::InCarState() {
  Start();
  int objectID = message->GetInt();
  int t = message->GetTime();
  if (sender < 0) return;
  RCar *car = FindCarByID(objectID);
  if (OnServer() && sender != SERVER_ID) {
    // Only a car's owner speaks for it, here and, through the relay, to
    // every other machine.
    if (!car || car->ownerClient != sender) {
      RCTX->ConsolePrint("Car state for object %d from client %d dropped; not its owner\n",
                         objectID, sender);
      return;
    }
    if (QNServer *server = network_->GetServer()) {
      int i = server->FindClient(sender);
      // The stamp is on the sender's clock, and taking off its offset brings it to the server's:
      // 5000 with an offset of 300 goes on as 4700. The same t is used for the car here.
      if (i >= 0) t -= server->GetClient(i)->clockOffset;
      message->SetTime(t);
      server->ForwardToAllBut(message, sender, network_->GetClientID());
    }
  }
  // Owned cars are driven here, and a state that has been round the network would overwrite newer
  // values.
  if (!car || car->IsLocal() || car->ownerClient == network_->GetClientID()) return;

  Start(); // the relay rewound the message
  message->GetInt();
  // Position, rotation, velocity and acceleration are held in locals and go to netState at the end
  // together with t; wheels, engine and controls are written to the car directly.
  DVector3 position = GetVector(message);
  DQuaternion rotation = GetQuaternion(message);
  DVector3 velocity = GetVector(message);
  DVector3 acceleration = GetVector(message);
  // The physics thread steps this car: it sees the state whole or not yet.
  RStepLock lock;
  float speed = velocity.Length();
  for (int i = 0; i < car->wheelCount; i++) {
    RWheel *w = car->wheel[i];
    float vertical = GetFinite(message), steer = GetFinite(message);
    float slip = GetFinite(message), skid1 = GetFinite(message), skid2 = GetFinite(message);
    // Skipped only after its five floats are read, or the fields that follow would shift by 20
    // bytes.
    if (!w) continue;
    w->centre.y = vertical;
    w->SetSteer(steer);
    w->slipRatio = slip;
    // Wheel speed is not sent but worked out as if the wheel rolled without slip: a speed of 30
    // and a radius of 0.3 give 100. It can't come out negative, so the direction is put in from
    // the bits below.
    w->rotV = w->radius > 0 ? speed / w->radius : 0;
    w->skidLat = skid1;
    w->skidLong = skid2;
  }
  float engineV = GetFinite(message);
  car->controls.throttle = GetFinite(message);
  car->controls.brakes = GetFinite(message);
  int bits = uint8_t(message->GetChar());
  if (car->engine) car->engine->rotationV = engineV;
  if (car->gearbox) car->gearbox->SetGear(bits & STATE_GEAR);
  // The sender takes this bit from wheel 0, and it is wheel 0 that is turned here.
  if (car->wheelCount > 0 && car->wheel[0] && (bits & STATE_BACKWARDS))
    car->wheel[0]->rotV = -car->wheel[0]->rotV;

  bool rally = RCTX->GetTrackRacingClass() == RACING_CLASS_RALLY;
  bool qualifying = RCTX->race.sessionType == SESSION_QUALIFYING;
  bool hide;
  // The sender's own hidden bit comes first. In qualifying or rally an audience sees only the car
  // at index 0. Other machines hide the car in rally always, in qualifying only when the race's
  // flag asks for it.
  if (bits & STATE_HIDDEN)
    hide = true;
  else if (RCTX->flags & RMF_AUDIENCE)
    hide = (qualifying || rally) && car->index > 0;
  else
    hide = ((RCTX->race.flags & RRACEF_HIDE_QUALIFYING) && qualifying) || rally;
  if (hide)
    car->Hide();
  else
    car->Show();
  car->controls.horn = (bits & STATE_HORN) ? 1.0f : 0.0f;
  float torque = GetFinite(message);
  if (car->engine) car->engine->torque = torque;
  int raceFlags = message->GetInt();
  // Disqualification and car trouble are masked out, so an owner's message can't raise them here.
  // With nothing else raised, only the wrong-direction flag is cleared.
  int raised = raceFlags & ~(RACEFLAG_DISQUALIFIED | RACEFLAG_CAR_PROBLEM);
  if (raised)
    car->SetRaceFlag(raised);
  else
    car->ClearRaceFlag(RACEFLAG_WRONG_DIRECTION);

  DVector3 accelerationWorld;
  // Accelerations travel in the car's own frame, whereas netState is given them in the world's.
  car->ConvertBodyToWorldDir(acceleration, accelerationWorld);
  if (car->netState)
    car->netState->OnNewState(car, t, position, velocity, accelerationWorld, rotation);
}

void RMessage::InBodyState() {
  Start();
  int slot = uint8_t(message->GetChar());
  // Not used, but it has to be read for the floats after it to line up.
  message->GetChar();
  DVector3 position = GetVector(message);
  DVector3 velocity = GetVector(message);
  DVector3 omega = GetVector(message);
  DQuaternion rotation = GetQuaternion(message);
  RCar *car = RCTX->GetGridCar(slot);
  if (!car) return;
  // Set on the car at once, unlike a car state, which goes through netState.
  car->SetPosition(position);
  car->SetVelocity(velocity);
  car->SetRotationalVelocity(omega);
  car->SetRotation(rotation);
}

void RMessage::InSetVelocity() {
  Start();
  int slot = uint8_t(message->GetChar());
  DVector3 velocity = GetVector(message);
  if (RCar *car = RCTX->GetGridCar(slot)) car->SetVelocity(velocity);
}

void RMessage::OutCollision(RCar *a, RCar *b) {
  if (!OnServer() || !a || !b || !a->body || !b->body) return;
  DVector3 d = b->body->position - a->body->position;
  DVector3 w = b->body->velocity - a->body->velocity;
  // d points from a to b and w is b's velocity as seen from a, so a positive product means they
  // are already parting. With b 2 ahead on x, a doing 10 and b doing 4, the product is 2 * -6 =
  // -12 and the exchange goes on.
  if (d.Dot(w) > 0) return;
  float f = RCTX->car.contact[4];
  // Each car gets the other's velocity times f: speeds of 10 for a and 4 for b with f = 0.5 would
  // leave a with 2 and b with 5.
  DVector3 va = b->body->velocity * f;
  DVector3 vb = a->body->velocity * f;
  Begin(SET_VELOCITY, true);
  message->AddChar(char(RCTX->GetGridPosition(a)));
  AddVector(message, va);
  // Each owner is told only of its own car; the next Begin then clears the message for the other.
  SendToClient(a->ownerClient);
  Begin(SET_VELOCITY, true);
  message->AddChar(char(RCTX->GetGridPosition(b)));
  AddVector(message, vb);
  SendToClient(b->ownerClient);
}

void RMessage::OutCollisionVelocities(RCar *a, RCar *b) {
  // Only the server says a car's velocity: its clients take it from no one else.
  if (!OnServer() || !a || !b || !a->body || !b->body) return;
  Begin(SET_VELOCITY, true);
  // Entries are 13 bytes, a slot byte and three floats, with a's always first.
  for (RCar *car : {a, b}) {
    message->AddChar(char(RCTX->GetGridPosition(car)));
    AddVector(message, car->body->velocity);
  }
  SendToAll();
}
