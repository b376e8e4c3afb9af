// The multiview state stream: what a master shows of its world in one frame
// (camera, cars, ghost, weather, race state), packed into state messages
// for the slaves and read back from them.
//
// One message holds the header, as many cars as fit and the tail; a frame
// with more cars than one message holds goes as several messages, each a
// complete state with its share of the cars (19 four-wheel cars and a
// ghost fit one). A car's wheel count is not sent: the reader takes it from
// its own car of the same object ID.
//
//   RMultiviewState s;            // filled by the capture or a test
//   int next = 0;
//   do RMultiviewPackState(s, next, &m), send(m); while (next < s.carCount);
//   RMultiviewUnpackState(&m, wheelsOf, &out); // false: not a state
#pragma once

#include "engine/track/replay/rghost.h"

#include <cstdint>

class QNMessage;
class RCar;

struct RMultiviewCarState {
  enum { MAX_WHEELS = 8 };
  enum { BRAKES = 0x1, HIDDEN = 0x2, LIGHTS = 0x4 }; // state bits
  int32_t objectID = 0;
  int32_t wheelCount = 0; // not sent
  float position[3] = {};
  float rotation[4] = {1, 0, 0, 0}; // quaternion, scalar first
  float velocity[3] = {};
  float wheelRotation[MAX_WHEELS] = {}; // rad, 0..2 pi
  uint8_t steering[MAX_WHEELS] = {};    // RMultiviewSteeringByte
  float wheelRotationV[MAX_WHEELS] = {};
  uint8_t bits = 0;
  float wheelVertical[MAX_WHEELS] = {};
};

struct RMultiviewState {
  enum { MAX_CARS = 50 };
  int32_t simTime = 0;
  bool allClientsReady = false;
  float eye[3] = {}, lookAt[3] = {}, up[3] = {0, 1, 0};
  float fov = 60;
  uint8_t cameraMethod = 0;
  float angles[3] = {}; // about y, x, z; degrees
  float projectDown = 0, projectUp = 1;
  int32_t timeOfDay = 0; // s
  float exposure = 1;
  int32_t carCount = 0;
  uint8_t focusIndex = 0;
  RMultiviewCarState cars[MAX_CARS];
  bool hasGhost = false;
  int32_t ghostKeyInterval = 0;
  RGhostKey ghostKey;
  int32_t ghostFlags = 0; // 0x1 shown
  float flash = 0;
  float fadeAlpha = 0;
  int32_t raceState = 0;
};

// A steering angle (rad) as the stream's byte: -pi/2 is 0, pi/2 is 255.
uint8_t RMultiviewSteeringByte(float angle);
float RMultiviewSteeringAngle(uint8_t byte);
// The bytes of one car in the stream; of the header and tail.
int RMultiviewCarBytes(int wheelCount);
int RMultiviewFrameBytes(bool hasGhost);

// A car's part of the state, read from the car.
void RMultiviewCaptureCar(const RCar *car, RMultiviewCarState *out);
// A car put where the state says (the caller holds the step lock).
void RMultiviewApplyCar(const RMultiviewCarState &state, RCar *car);

// One state message from the cars at nextCar on, as many as fit; nextCar
// moves past them. The message is cleared first and sent unreliable.
void RMultiviewPackState(const RMultiviewState &state, int &nextCar, QNMessage *message);
// A received state message read (its type byte included); wheelsOf gives
// the wheel count of a car by object ID (-1: no such car, which ends the
// cars read). False for a message that is not a whole state.
typedef int (*RMultiviewWheelsOf)(int objectID, void *user);
bool RMultiviewUnpackState(QNMessage *message, RMultiviewWheelsOf wheelsOf, void *user,
                           RMultiviewState *out);
