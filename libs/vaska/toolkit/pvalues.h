// Small response and state helpers: a three-segment response curve, an on/off
// blinker, a constant-or-linear function of time, a four-button gear lever
// decoder and a boost-pressure lag.
#pragma once

class PPiecewiseLinear {
public:
  PPiecewiseLinear(); // Set(0.3, 0.3, 0.7, 0.7, 5): the identity
  void SetDefault();  // the points (0.2, 0.2), (0.7, 0.7), slopes 1, offsets 0, not derived
  void Set(float x1, float y1, float x2, float y2, float range);
  float Apply(float x) const;

  float slope1, slope2, slope3, x1, y1, x2, y2, offset2, offset3, range;
};

class PBlinker {
public:
  void SetTimes(int on, int off) { onCount = on, offCount = off; }
  void Reset() { counter = 0; }
  void Tick();
  void Update(float units); // units*1000/1000 ticks (the car: 1 a step)
  int GetValue() const { return counter <= onCount ? 1 : 0; }

  int enabled = 1;
  int onCount = 500, offCount = 500;
  int counter = 0;
};

class PTimeFunction {
public:
  enum { CONSTANT = 0, LINEAR = 1 };

  void SetConstant(float v) { mode = CONSTANT, value = v; }
  void SetLinear(float slope_, float v) { mode = LINEAR, slope = slope_, value = v; }
  void Clear() { mode = 0, value = 0, slope = 0; }
  int Evaluate(float t); // 0, or mode-1 for an unknown mode (output unchanged)

  int mode = CONSTANT;
  float value = 0, slope = 0, lastTime = 0, output = 0;
};

class PGearLever {
public:
  enum { STATE_D, STATE_R, STATE_N, STATE_UP, STATE_DOWN };

  void Input(int code); // bits 0..3: the four lever buttons
  int GetState() const { return state; }
  const char *GetStateName() const;

  int lastInput = 0;
  int state = STATE_N;
  bool latch = false;
};

class PBoostModel {
public:
  enum { ENABLED = 1 };

  void Reset();
  void Update(float dt);

  int flags = ENABLED;
  float timeConstant = 0.2f;
  float maxPressure = 150000;
  float maxTorque = 0;
  float inputTorque = 0, inputRpm = 0, pressure = 0, outputTorque = 0;
};
