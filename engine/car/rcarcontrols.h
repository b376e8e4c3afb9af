// The driver's inputs of one car step: 36 floats in the controller engine's
// control order, steerleft and steerright merged into one signed steer.
// The control sources write steer, throttle, brakes, clutch, handbrake,
// horn and the three light switches, the player's also the gear controls
// the gearbox reads; the rest travel along, 0 after Clear.
#pragma once

struct RCarControls {
  float steer;    // steering-wheel degrees, positive turns left
  float throttle; // 0..1
  float brakes;   // 0..1; the aids may write more
  float shiftUp;
  float shiftDown;
  float clutch;    // 0..1; 1 = pedal down, clutch open
  float handbrake; // 0..1
  float starter;
  float horn; // non-zero sounds
  float shiftR;
  float shift[9]; // shift_1 .. shift_9
  float automatic;
  float changeCamera;
  float resetCar;
  float speedLimiter;
  float povYaw;
  float povPitch;
  float lights;
  float sideLoad;
  float generic[6]; // generic1 .. generic6
  float indicatorLeft;
  float indicatorRight;
  float hazardLights;

  void Clear();
  // The value of the controller engine's control slot (2 to 36 are the
  // record's fields 2 to 36; others read 0).
  float Slot(int slot) const;
};

static_assert(sizeof(RCarControls) == 36 * sizeof(float), "the control record is 144 bytes");
