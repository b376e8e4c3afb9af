// The Tarvik tyre: a vertical spring and a longitudinal deflection state
// with relaxation, which a wheel may use in place of its Magic Formula
// forces. Loaded once, then given its inputs and stepped every physics step.
#pragma once

class QInfo;

class PTarvikTire {
public:
  struct Inputs {
    float deflection; // <= 0 while touching
    float inputLong;
    float inputLat;
    float spin;   // rad/s
    float radius; // m
  };

  // "<prefix>.kn", "<prefix>.kt", ... over the current values.
  void Load(QInfo *info, const char *prefix);
  void SetInputs(const Inputs &in);
  void Step(float dt);
  void ResetState(); // deflection state, lateral integral and input flag

  float kn = 0;           // normal stiffness, N/m
  float kt = 0;           // longitudinal stiffness of the deflection state
  float ks = 0;           // lateral stiffness (not used by the step)
  float cn = 0;           // normal damping (not used by the step)
  float ct = 0;           // longitudinal damping
  float cs = 0;           // lateral damping (not used by the step)
  float relaxation_t = 0; // radius / longitudinal relaxation length
  float relaxation_s = 0; // radius / lateral relaxation length (not used by the step)

  float deflection = 0;
  float inputLong = 0;
  float inputLat = 0;
  float spin = 0;
  float radius = 0;
  float inputFlag = 0;

  float longDeflection = 0;
  float latIntegral = 0;

  float normalForce = 0; // negative while compressed
  float longForce = 0;
  float latForce = 0; // always 0
};
