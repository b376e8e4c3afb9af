/*
 * Turns a multiview state into bytes and back, and moves car data between live cars and the
 * state's entries. On the sending side RMultiviewCaptureCar fills the entries and
 * RMultiviewPackState writes header, cars and tail; on the receiving side RMultiviewUnpackState
 * reads them in the same order and RMultiviewApplyCar puts them into the cars. The layout carries
 * no field marks, so each writer, its reader and the byte counts must change together: the packer
 * measures its room with those counts and the reader finds the tail by them.
 */
#include "engine/network/rmultiviewstate.h"

#include "engine/car/rbody.h"
#include "engine/car/rcar.h"
#include "engine/car/rwheel.h"
#include "engine/network/rmultiviewtypes.h"
#include "ulmo/qnmessage.h"

#include <cmath>

namespace {

constexpr double STEER_HALF_PI = 1.57079632679489661923;
constexpr double STEER_PI = 3.14159265358979323846;

// Header: stamp, type, time, ready, camera (61), time of day, exposure,
// count, focus. Tail: flash, fade, race state; the ghost adds its interval,
// its key (flags, 3 + 4 + 4 floats) and its player's flags.
constexpr int HEADER_BYTES = 4 + 1 + 4 + 1 + (3 * 12 + 4 + 1 + 12 + 4 + 4) + 4 + 4 + 1 + 1;
constexpr int TAIL_BYTES = 4 + 4 + 4;
// Nothing in the message says whether a ghost is in it; the reader tells by what is left after the
// cars, 12 bytes without one and 12 + 56 = 68 with one.
constexpr int GHOST_BYTES = 4 + (4 + 12 + 16 + 16) + 4;

void PutFloats(QNMessage *m, const float *f, int n) {
  for (int i = 0; i < n; i++) m->AddFloat(f[i]);
}

// NaN and infinity become 0, so that they don't spread into bodies or the camera. A rotation
// zeroed this way is then turned down by the length test in RMultiviewApplyCar.
void TakeFloats(QNMessage *m, float *f, int n) {
  for (int i = 0; i < n; i++) {
    f[i] = m->GetFloat();
    if (!std::isfinite(f[i])) f[i] = 0;
  }
}

int Remaining(const QNMessage *m) { return m->GetLength() - m->GetReadIndex(); }

void PutCar(QNMessage *m, const RMultiviewCarState &c) {
  m->AddInt(c.objectID);
  PutFloats(m, c.position, 3);
  PutFloats(m, c.rotation, 4);
  PutFloats(m, c.velocity, 3);
  PutFloats(m, c.wheelRotation, c.wheelCount);
  for (int w = 0; w < c.wheelCount; w++) m->AddChar(char(c.steering[w]));
  PutFloats(m, c.wheelRotationV, c.wheelCount);
  m->AddChar(char(c.bits));
  PutFloats(m, c.wheelVertical, c.wheelCount);
}

// Expects wheelCount to be set and the bytes left to be checked. The object ID is not read here,
// since the caller needs it first to look up the wheel count.
void TakeCar(QNMessage *m, RMultiviewCarState *c) {
  TakeFloats(m, c->position, 3);
  TakeFloats(m, c->rotation, 4);
  TakeFloats(m, c->velocity, 3);
  TakeFloats(m, c->wheelRotation, c->wheelCount);
  for (int w = 0; w < c->wheelCount; w++) c->steering[w] = uint8_t(m->GetChar());
  TakeFloats(m, c->wheelRotationV, c->wheelCount);
  c->bits = uint8_t(m->GetChar());
  TakeFloats(m, c->wheelVertical, c->wheelCount);
}

void AddTail(QNMessage *m, const RMultiviewState &s) {
  if (s.hasGhost) {
    m->AddInt(s.ghostKeyInterval);
    m->AddInt(s.ghostKey.flags);
    PutFloats(m, s.ghostKey.pos, 3);
    PutFloats(m, s.ghostKey.rot, 4);
    PutFloats(m, s.ghostKey.suspLength, 4);
    m->AddInt(s.ghostFlags);
  }
  m->AddFloat(s.flash);
  m->AddFloat(s.fadeAlpha);
  m->AddInt(s.raceState);
}

void GetTail(QNMessage *m, RMultiviewState *s) {
  // hasGhost decides which bytes are read, so the caller has to settle it first.
  if (s->hasGhost) {
    s->ghostKeyInterval = m->GetInt();
    s->ghostKey.flags = m->GetInt();
    TakeFloats(m, s->ghostKey.pos, 3);
    TakeFloats(m, s->ghostKey.rot, 4);
    TakeFloats(m, s->ghostKey.suspLength, 4);
    s->ghostFlags = m->GetInt();
  }
  TakeFloats(m, &s->flash, 1);
  TakeFloats(m, &s->fadeAlpha, 1);
  s->raceState = m->GetInt();
}

} // namespace

uint8_t RMultiviewSteeringByte(float angle) {
  // Straight ahead gives 127.5, cut to 127; pi/4 gives 191.25, sent as 191.
  double v = (double(angle) + STEER_HALF_PI) / STEER_PI * 255.0;
  // Anything but a number is sent straight ahead; a turn of many laps
  // wraps as the byte does.
  if (!std::isfinite(v)) return 127;
  // An angle of pi gives 382, which wraps to 126; a value of -10 becomes 246 through the mask.
  v = std::fmod(std::trunc(v), 256.0);
  return uint8_t(int64_t(v) & 0xFF);
}

// One step is about 0.0123 rad, and 127 comes back as about -0.006, not as exactly 0.
float RMultiviewSteeringAngle(uint8_t byte) {
  return float(double(byte) / 255.0 * STEER_PI - STEER_HALF_PI);
}

// Must match PutCar, object ID included: 45 bytes and 13 more for each wheel, so 97 with four.
int RMultiviewCarBytes(int wheelCount) {
  return 4 + 12 + 16 + 12 + 1 + wheelCount * (4 + 1 + 4 + 4);
}

// 93 bytes, or 149 with a ghost. The time stamp is counted in, because the packer takes this from
// the full message size.
int RMultiviewFrameBytes(bool hasGhost) {
  return HEADER_BYTES + TAIL_BYTES + (hasGhost ? GHOST_BYTES : 0);
}

void RMultiviewCaptureCar(const RCar *car, RMultiviewCarState *out) {
  *out = RMultiviewCarState();
  if (!car) return;
  out->objectID = car->objectID;
  out->wheelCount = car->wheelCount < 0 ? 0
                    : car->wheelCount > RMultiviewCarState::MAX_WHEELS
                        ? int(RMultiviewCarState::MAX_WHEELS)
                        : car->wheelCount;
  if (const RBody *b = car->body) {
    out->position[0] = b->position.x, out->position[1] = b->position.y,
    out->position[2] = b->position.z;
    out->rotation[0] = b->orientation.w, out->rotation[1] = b->orientation.x;
    out->rotation[2] = b->orientation.y, out->rotation[3] = b->orientation.z;
    out->velocity[0] = b->velocity.x, out->velocity[1] = b->velocity.y,
    out->velocity[2] = b->velocity.z;
  }
  for (int w = 0; w < out->wheelCount; w++) {
    const RWheel *wheel = car->wheel[w];
    // A missing wheel keeps its default values but also its place, so the later wheels stay at
    // their own index.
    if (!wheel) continue;
    out->wheelRotation[w] = wheel->rotation;
    out->steering[w] = RMultiviewSteeringByte(wheel->steerAngle);
    out->wheelRotationV[w] = wheel->rotV;
    out->wheelVertical[w] = wheel->centre.y;
  }
  if (car->GetBrakes() > 0) out->bits |= RMultiviewCarState::BRAKES;
  if (car->IsHidden()) out->bits |= RMultiviewCarState::HIDDEN;
  if (car->lightsOn) out->bits |= RMultiviewCarState::LIGHTS;
}

void RMultiviewApplyCar(const RMultiviewCarState &s, RCar *car) {
  if (!car) return;
  if (RBody *b = car->body) {
    b->SetPosition(DVector3(s.position[0], s.position[1], s.position[2]));
    DQuaternion q(s.rotation[0], s.rotation[1], s.rotation[2], s.rotation[3]);
    // A rotation that is no rotation keeps the car as it stands.
    if (q.Length() > 0.5f) b->SetRotation(q);
    b->SetVelocity(DVector3(s.velocity[0], s.velocity[1], s.velocity[2]));
  }
  int n = s.wheelCount < car->wheelCount ? s.wheelCount : car->wheelCount;
  for (int w = 0; w < n; w++) {
    RWheel *wheel = car->wheel[w];
    if (!wheel) continue;
    wheel->rotation = s.wheelRotation[w];
    wheel->SetSteer(RMultiviewSteeringAngle(s.steering[w]));
    wheel->rotV = s.wheelRotationV[w];
    wheel->centre.y = s.wheelVertical[w];
  }
  if ((s.bits & RMultiviewCarState::HIDDEN) != car->IsHidden()) {
    if (s.bits & RMultiviewCarState::HIDDEN)
      car->Hide();
    else
      car->Show();
  }
  car->SetLights(s.bits & RMultiviewCarState::LIGHTS);
  // One bit carries the brakes, so a light 0.2 on the master becomes full braking here.
  car->controls.brakes = (s.bits & RMultiviewCarState::BRAKES) ? 1.0f : 0.0f;
}

void RMultiviewPackState(const RMultiviewState &s, int &nextCar, QNMessage *m) {
  m->Clear(true);
  m->AddChar(char(RMV_STATE));
  m->AddInt(s.simTime);
  m->AddChar(s.allClientsReady ? 1 : 0);
  PutFloats(m, s.eye, 3);
  PutFloats(m, s.lookAt, 3);
  PutFloats(m, s.up, 3);
  m->AddFloat(s.fov);
  m->AddChar(char(s.cameraMethod));
  PutFloats(m, s.angles, 3);
  m->AddFloat(s.projectDown);
  m->AddFloat(s.projectUp);
  m->AddInt(s.timeOfDay);
  m->AddFloat(s.exposure);
  const int total = s.carCount < 0                           ? 0
                    : s.carCount > RMultiviewState::MAX_CARS ? RMultiviewState::MAX_CARS
                                                             : s.carCount;
  // As many cars as leave room for the tail; at least one, so that a
  // frame always moves on.
  int room = QNMessage::MAX_SIZE - RMultiviewFrameBytes(s.hasGhost);
  // A nextCar at or past the total still makes a complete message, with header and tail but no
  // cars.
  int first = nextCar < 0 ? 0 : nextCar, end = first;
  // With room for 300 bytes, three cars of 97 fit; the fourth finds 9 left and waits for the next
  // message.
  while (end < total) {
    int bytes = RMultiviewCarBytes(s.cars[end].wheelCount);
    if (bytes > room && end > first) break;
    room -= bytes;
    end++;
  }
  m->AddChar(char(end - first));
  m->AddChar(char(s.focusIndex));
  for (int i = first; i < end; i++) PutCar(m, s.cars[i]);
  AddTail(m, s);
  nextCar = end;
}

// False comes only before any field is stored. True can also mean that the tail was not read, and
// then the tail fields keep the values they had on entry.
bool RMultiviewUnpackState(QNMessage *m, RMultiviewWheelsOf wheelsOf, void *user,
                           RMultiviewState *s) {
  m->Rewind(true);
  if (Remaining(m) < HEADER_BYTES - 4 + TAIL_BYTES || uint8_t(m->GetChar()) != RMV_STATE)
    return false;
  s->simTime = m->GetInt();
  s->allClientsReady = m->GetChar() != 0;
  TakeFloats(m, s->eye, 3);
  TakeFloats(m, s->lookAt, 3);
  TakeFloats(m, s->up, 3);
  TakeFloats(m, &s->fov, 1);
  s->cameraMethod = uint8_t(m->GetChar());
  TakeFloats(m, s->angles, 3);
  TakeFloats(m, &s->projectDown, 1);
  TakeFloats(m, &s->projectUp, 1);
  s->timeOfDay = m->GetInt();
  TakeFloats(m, &s->exposure, 1);
  int count = uint8_t(m->GetChar());
  s->focusIndex = uint8_t(m->GetChar());
  s->carCount = 0;
  bool unknownCar = false;
  for (int i = 0; i < count && s->carCount < RMultiviewState::MAX_CARS; i++) {
    if (Remaining(m) < 4) break;
    RMultiviewCarState &c = s->cars[s->carCount];
    // The caller may reuse its state, so values from an earlier message are wiped first.
    c = RMultiviewCarState();
    c.objectID = m->GetInt();
    int wheels = wheelsOf ? wheelsOf(c.objectID, user) : -1;
    // Without the car its length is unknown: the rest of the cars can't be
    // read, the tail still can from the end.
    if (wheels < 0 || wheels > RMultiviewCarState::MAX_WHEELS ||
        Remaining(m) < RMultiviewCarBytes(wheels) - 4) {
      unknownCar = true;
      break;
    }
    c.wheelCount = wheels;
    TakeCar(m, &c);
    s->carCount++;
  }
  int left = Remaining(m);
  if (unknownCar) {
    // From the end: the reader says whether it has a ghost (hasGhost in).
    left = s->hasGhost ? TAIL_BYTES + GHOST_BYTES : TAIL_BYTES;
    // The 4 steps back over the object ID just read, to where the unknown car starts; a tail
    // beginning before that would overlap cars already read.
    const int tailAt = m->GetLength() - left, carsEnd = m->GetReadIndex() - 4;
    if (tailAt < carsEnd) return true; // the cars read, no room for a tail
    // Bytes are read away from the start until the tail is reached: in a message of length 500
    // with a ghost, that is index 432.
    m->Rewind(false);
    while (m->GetReadIndex() < tailAt) m->GetChar();
  } else if (left == TAIL_BYTES + GHOST_BYTES) {
    s->hasGhost = true;
  } else if (left == TAIL_BYTES) {
    s->hasGhost = false;
  } else {
    return true; // the cars read, the tail not understood
  }
  GetTail(m, s);
  return true;
}
