// The car's block of measured values, filled once at the end of every car
// step so the rest of the system reads them instead of recomputing them.
// Plain floats in this order; the telemetry signals of the car point here.
#pragma once

struct RTelemetry {
  float acc[3];    // body axes, m/s^2
  float angAcc[3]; // world axes, rad/s^2
  float loadFront, loadRear;
  float cgHeight;
  float wheelTorqueFront, wheelTorqueRear;
  float loadLeft, loadRight;
  float lapLength;
  float longDistanceLap;         // from the start line
  float longDistance;            // along the race, unwrapped
  float longDistanceMaxMeasured; // the last accepted longDistance
  float lateral;
  float speed;
  float ffForce;
  float prevAcc[3];
  float prevSpeed, prevFfForce;

  RTelemetry() { Reset(); }
  // All 0, the reference 10 - dev.min_track_length (0 before the manager).
  void Reset();
};
