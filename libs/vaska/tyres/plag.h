// Lag filters: a first-order lag and a critically damped second-order lag,
// stepped with the caller's time step.
#pragma once

class PFirstOrderLag {
public:
  void Init(float rate); // value back to 0
  void Step(float x, float dt);

  float rate = 0;
  float value = 0;
};

class PSecondOrderLag {
public:
  explicit PSecondOrderLag(double frequency = 0);
  void SetFrequency(double f); // f <= 0 keeps the previous coefficients
  // Follows x; with frequency 0 the value holds and only the history moves.
  void Step(double x, double dt);

  double omega2 = 0; // omega squared
  double omega = 0;
  double frequency = 0;
  double acceleration = 0;
  double prevVelocity = 0;
  double prevValue = 0;
  double value = 0;
  double velocity = 0;
};
