// One sample of the logged car: every value any of the telemetry log's
// outputs records, read from the car in one pass. The step takes it; the KVX
// run is filled from it at once, the text and Pi outputs keep it in a ring
// that the frame writes out.
#pragma once

#include <cstdint>

class RCar;

struct RLogRow {
  enum { WHEELS = 8 };
  int32_t time;    // simulated ms
  int32_t wheels;  // the car's, at most WHEELS; the arrays are 0 past it
  int32_t gear;    // -1 reverse, 0 neutral, n forward
  int32_t lap;     // the race's lap index, -1 without a status slot
  int32_t lapTime; // ms into the lap
  float suspLength[WHEELS], arbForce[WHEELS];
  float slipAngle[WHEELS], slipRatio[WHEELS];
  float force[WHEELS][3]; // the tyre's frame, as the wheel keeps it
  float steer[WHEELS];    // rad
  float surface[WHEELS][3];
  float steerTorque;
  float steerLeft, steerRight, throttle, brakes, clutch; // control slots 0, 1, 2, 3, 6
  float m[9];                                            // the body's rotation, row by row
  float q[4];                                            // its quaternion: w, x, y, z
  float position[3], velocity[3], omega[3], acc[3];
  float rotationV, torque; // the engine's, rad/s and N m
  float odometer, lapDistance, distance, u, aiDelta;
};

// Reads every value; a part the car lacks reads as 0. lapTime is the
// caller's.
void RLogCaptureRow(RCar *car, int time, RLogRow *row);
