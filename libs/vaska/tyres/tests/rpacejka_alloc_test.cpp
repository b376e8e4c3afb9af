// The per-step evaluation allocates nothing: every allocation of the test
// binary is counted while the model runs.
#include "vaska/tyres/rpacejka.h"
#include "vaska/tyres/rpacejkaquad.h"
#include "vendax/core/tests/countingnew.h"

#include <gtest/gtest.h>

using vtest::allocations;

// Each model type gets a fresh tyre with just enough coefficients for non-zero forces, and only
// the evaluation loop lies between the two readings of the allocation counter. The setters,
// Calculate and the getters are therefore all held to zero allocations, while building the tyre is
// not.
TEST(RPacejka, EvaluationAllocatesNothing) {
  for (int model : {int(RPacejka::PACEJKA89), int(RPacejka::MF52), int(RPacejka::PACEJKA2006)}) {
    RPacejka p;
    p.model = model;
    p.a0 = p.b0 = p.c0 = 1.3f;
    p.a2 = p.b2 = 1100;
    p.a3 = p.a4 = p.b4 = p.c2 = p.c4 = 5;
    p.pcx1 = p.pcy1 = p.qcz1 = 1.3f;
    p.pdx1 = p.pdy1 = 1;
    p.pkx1 = 20;
    p.pky1 = -15;
    p.pky2 = 2;
    const long before = allocations.load();
    float sum = 0;
    for (int i = 0; i < 1000; i++) {
      // Over the 1000 steps the slip angle runs from -0.2 to about 0.2, the slip ratio from 0.3 to
      // about -0.3 and the load from 500 to 5495, so both slips change sign.
      p.SetCamber(0.0001f * i);
      p.SetSlipAngle(-0.2f + 0.0004f * i);
      p.SetSlipRatio(0.3f - 0.0006f * i);
      p.SetNormalForce(500 + 5.0f * i);
      p.Calculate();
      sum += p.GetFx() + p.GetFy() + p.GetMz();
    }
    EXPECT_EQ(allocations.load(), before) << p.GetModelName();
    // A sum of zero would mean the loop had not exercised the force equations.
    EXPECT_NE(sum, 0) << p.GetModelName();
  }
}

TEST(RPacejkaQuad, EvaluationAllocatesNothing) {
  for (int model : {int(RPacejka::PACEJKA89), int(RPacejka::MF52), int(RPacejka::PACEJKA2006)}) {
    RPacejka tyres[4];
    for (RPacejka &p : tyres) {
      p.model = model;
      p.a0 = p.b0 = p.c0 = p.pcx1 = p.pcy1 = p.qcz1 = 1.3f;
      p.a2 = p.b2 = 1100;
      p.pdx1 = p.pdy1 = 1;
      p.pkx1 = 20;
      p.pky1 = -15;
      p.pky2 = 2;
    }
    RPacejka *const wheels[4] = {&tyres[0], &tyres[1], &tyres[2], &tyres[3]};
    // Built before the counter is read, so its construction isn't measured.
    RPacejkaQuad quad;
    const long before = allocations.load();
    float sum = 0;
    for (int i = 0; i < 1000; i++) {
      for (RPacejka &p : tyres) {
        p.SetSlipAngle(-0.2f + 0.0004f * i);
        p.SetSlipRatio(0.3f - 0.0006f * i);
        p.SetNormalForce(500 + 5.0f * i);
      }
      tyres[i % 4].pdx1 = 1 + 0.001f * i; // a new copy of the coefficients every call
      // pdx1 feeds the Magic Formula models and b2 Pacejka 89, so whichever model runs meets a
      // changed coefficient in its own equations.
      tyres[i % 4].b2 = 1100 + 0.1f * i;
      quad.Calculate(wheels);
      sum += tyres[0].GetFx() + tyres[3].GetFy();
    }
    EXPECT_EQ(allocations.load(), before) << tyres[0].GetModelName();
    EXPECT_NE(sum, 0) << tyres[0].GetModelName();
  }
}
