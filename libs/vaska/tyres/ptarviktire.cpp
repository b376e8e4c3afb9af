/*
 * Loads the tyre's coefficients, then turns each step's inputs into forces. SetInputs must come
 * before Step, which integrates the longitudinal deflection kept between steps.
 */
#include "vaska/tyres/ptarviktire.h"

#include "vendax/core/qinfo.h"

#include <cmath>
#include <string>

void PTarvikTire::Load(QInfo *info, const char *prefix) {
  struct Key {
    const char *name;
    float PTarvikTire::*field;
  };
  static const Key keys[] = {
      {"kn", &PTarvikTire::kn},
      {"kt", &PTarvikTire::kt},
      {"ks", &PTarvikTire::ks},
      {"cn", &PTarvikTire::cn},
      {"ct", &PTarvikTire::ct},
      {"cs", &PTarvikTire::cs},
      {"relaxation_t", &PTarvikTire::relaxation_t},
      {"relaxation_s", &PTarvikTire::relaxation_s},
  };
  for (const Key &k : keys) {
    std::string path = std::string(prefix) + "." + k.name;
    // The current value is passed as the default, so an absent key leaves the field as it was.
    this->*k.field = info->GetFloat(path.c_str(), this->*k.field);
  }
}

void PTarvikTire::SetInputs(const Inputs &in) {
  deflection = in.deflection;
  inputLong = in.inputLong;
  inputLat = in.inputLat;
  spin = in.spin;
  radius = in.radius;
  inputFlag = 0;
}

void PTarvikTire::ResetState() {
  longDeflection = 0;
  latIntegral = 0;
  inputFlag = 0;
}

void PTarvikTire::Step(float dt) {
  // Off the ground the stored state is cleared too, so the next contact starts without old
  // deflection.
  if (deflection > 0) {
    normalForce = longForce = latForce = 0;
    longDeflection = latIntegral = 0;
    return;
  }
  normalForce = deflection * kn;
  // The last term makes the deflection settle: slip 1, spin 50 and relaxation_t 2 give 1 / (50 *
  // 2) = 0.01.
  float b = spin * radius - inputLong - std::fabs(spin) * relaxation_t * longDeflection;
  longDeflection += b * dt;
  longForce = longDeflection * kt + b * ct;
  latIntegral += dt * inputLat;
  latForce = 0;
}
