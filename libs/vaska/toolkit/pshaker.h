// Shakers: a damped sine burst, and a sine whose amplitude is drawn anew at
// random every period (camera shake).
#pragma once

class PShaker {
public:
  void Start() { time = 0; }
  void Step(int ms); // the engine steps it by 10
  void DbgPrint() const;

  float frequency = 10;
  float amplitude = 1000;
  float duration = 0.5f;
  float time = 0.5f; // a new shaker is idle
  float value = 0;
};

class PRandomShaker {
public:
  void Step(int ms);
  float GetValue() const;
  void DbgPrint() const;

  float period = 1.0f;
  float amplitude = 0; // current
  float maxAmplitude = 0;
  float time = 0;
};
