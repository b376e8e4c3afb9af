// Four tyres evaluated side by side give each tyre's own evaluation, bit for
// bit, whatever the mix of sets, inputs, clamps and direct coefficient writes.
#include "vaska/tyres/rpacejka.h"
#include "vaska/tyres/rpacejkaquad.h"
#include "vendax/core/qinfo.h"
#include "vendax/core/tests/support.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <limits>
#include <string>
#include <vector>

namespace {

const std::string DATA = std::string(VELKOR_TEST_DIR) + "/data/";

RPacejka LoadSet(const char *name) {
  vtest::MessageCapture quiet;
  QInfo info((DATA + "pacejka_set_" + name + ".ini").c_str());
  RPacejka p;
  p.Load(&info, "pacejka");
  return p;
}

const float FZ[] = {-500, 0, 150, 900, 3000, 4000, 6500, 12000};
const float ALPHA[] = {-1.2f, -0.25f, -0.03f, 0, 0.01f, 0.12f, 0.6f};
const float KAPPA[] = {-1.5f, -0.4f, -0.02f, 0, 0.05f, 0.3f, 2};
const float GAMMA[] = {-0.2f, -0.03f, 0, 0.02f, 0.1f};

// Wheel w at step s: each wheel walks the input table at its own pace.
void SetInputs(RPacejka &p, int s, int w) {
  const int k = s * (w + 1) + 7 * w;
  p.SetCamber(GAMMA[k % 5]);
  p.SetSlipAngle(ALPHA[(k / 5) % 7]);
  p.SetSlipRatio(KAPPA[(k / 3) % 7]);
  p.SetNormalForce(FZ[(k / 2) % 8]);
}

void ExpectSame(const RPacejka &got, const RPacejka &want, const std::string &where) {
  const float g[7] = {got.GetFx(),
                      got.GetFy(),
                      got.GetMz(),
                      got.GetLongitudinalStiffness(),
                      got.GetCorneringStiffness(),
                      got.GetPeakFx(),
                      got.GetPeakFy()};
  const float w[7] = {want.GetFx(),
                      want.GetFy(),
                      want.GetMz(),
                      want.GetLongitudinalStiffness(),
                      want.GetCorneringStiffness(),
                      want.GetPeakFx(),
                      want.GetPeakFy()};
  for (int i = 0; i < 7; i++)
    EXPECT_EQ(std::memcmp(&g[i], &w[i], sizeof(float)), 0)
        << where << " output " << i << ": " << g[i] << " vs " << w[i];
}

// Runs the quad and each tyre's own Calculate over many steps.
void Compare(std::vector<RPacejka> tyres, const std::string &what, int steps = 400) {
  ASSERT_EQ(tyres.size(), 4u);
  std::vector<RPacejka> alone = tyres;
  RPacejka *const wheels[4] = {&tyres[0], &tyres[1], &tyres[2], &tyres[3]};
  RPacejkaQuad quad;
  for (int s = 0; s < steps; s++) {
    for (int w = 0; w < 4; w++) {
      SetInputs(tyres[w], s, w);
      SetInputs(alone[w], s, w);
      alone[w].Calculate();
    }
    quad.Calculate(wheels);
    for (int w = 0; w < 4; w++)
      ExpectSame(tyres[w], alone[w],
                 what + " step " + std::to_string(s) + " wheel " + std::to_string(w));
    if (::testing::Test::HasFailure()) return;
  }
}

void Narrow(RPacejka &p) {
  p.fz_min = 200, p.fz_max = 8000;
  p.slipangle_min = -0.3f, p.slipangle_max = 0.2f;
  p.slipratio_min = -0.5f, p.slipratio_max = 1;
  p.camber_min = -0.05f, p.camber_max = 0.04f;
}

} // namespace

TEST(RPacejkaQuad, SameBitsAsEachTyreAlone) {
  {
    RPacejka a = LoadSet("p89"), b = a, c = a, d = a;
    b.a1 *= 1.1f, b.b3 *= 0.9f, b.c4 *= 1.2f;
    Narrow(c);
    d.a4 = 0; // no lateral stiffness: the last cornering stiffness stays
    d.corneringStiffness = 123;
    Compare({a, b, c, d}, "Pacejka89");
  }
  for (const char *model : {"mf52", "pac2006"}) {
    RPacejka a = LoadSet(model), b = LoadSet((std::string(model) + "full").c_str()), c = a, d = b;
    Narrow(c);
    d.pkx3 = -0.3f, d.qbz10 = 0.7f, d.rvy5 = 1.9f;
    Compare({a, b, c, d}, model);
  }
}

TEST(RPacejkaQuad, MixedOrUnscalableTyresEvaluatedOneByOne) {
  Compare({LoadSet("p89"), LoadSet("mf52"), LoadSet("pac2006"), LoadSet("mf52full")},
          "mixed models", 60);
  RPacejka none = LoadSet("mf52full");
  none.fz0 = 0; // no nominal load: zero outputs, the others as ever
  Compare({LoadSet("mf52"), none, LoadSet("mf52full"), LoadSet("mf52")}, "no nominal load", 60);
  RPacejka alsoNone = LoadSet("pac2006full");
  alsoNone.lfz0 = 0;
  Compare({LoadSet("pac2006"), LoadSet("pac2006full"), alsoNone, LoadSet("pac2006")},
          "no nominal load 2006", 60);
}

TEST(RPacejkaQuad, FollowsCoefficientsWrittenDirectlyAndOtherTyres) {
  RPacejka tyres[4] = {LoadSet("mf52"), LoadSet("mf52"), LoadSet("mf52"), LoadSet("mf52")};
  RPacejka *const wheels[4] = {&tyres[0], &tyres[1], &tyres[2], &tyres[3]};
  RPacejkaQuad quad;
  auto run = [&](RPacejka *const(&set)[4]) {
    for (int w = 0; w < 4; w++) SetInputs(*set[w], 3, 1);
    quad.Calculate(set);
  };
  run(wheels);
  const float before = tyres[2].GetFy();
  EXPECT_EQ(tyres[1].GetFy(), before);

  tyres[2].pdy1 *= 0.5f; // written directly, no call in between
  run(wheels);
  RPacejka alone = tyres[2];
  alone.Calculate();
  EXPECT_NE(tyres[2].GetFy(), before);
  ExpectSame(tyres[2], alone, "after a direct write");
  EXPECT_EQ(tyres[1].GetFy(), before);

  tyres[3].model = RPacejka::PACEJKA2006; // now a mix
  run(wheels);
  alone = tyres[3];
  alone.Calculate();
  ExpectSame(tyres[3], alone, "after a model change");

  RPacejka others[4] = {LoadSet("pac2006"), LoadSet("pac2006"), LoadSet("pac2006full"),
                        LoadSet("pac2006")};
  RPacejka *const otherWheels[4] = {&others[0], &others[1], &others[2], &others[3]};
  run(otherWheels);
  alone = others[2];
  alone.Calculate();
  ExpectSame(others[2], alone, "other tyres");

  RPacejka classic[4] = {LoadSet("p89"), LoadSet("p89"), LoadSet("p89"), LoadSet("p89")};
  RPacejka *const classicWheels[4] = {&classic[0], &classic[1], &classic[2], &classic[3]};
  run(classicWheels);
  const float classicFy = classic[1].GetFy();
  classic[1].a2 *= 0.5f;
  run(classicWheels);
  alone = classic[1];
  alone.Calculate();
  EXPECT_NE(classic[1].GetFy(), classicFy);
  ExpectSame(classic[1], alone, "Pacejka 89 after a direct write");
  classic[0].model = RPacejka::MF52; // from the other block's coefficients now
  classic[0].pdy1 = 0.8f;
  run(classicWheels);
  alone = classic[0];
  alone.Calculate();
  ExpectSame(classic[0], alone, "Pacejka 89 turned Magic Formula");
}

// A tyre left out (a wheel in the air) keeps the outputs it had, side by side
// or one by one; the others get their own evaluation.
TEST(RPacejkaQuad, ATyreLeftOutKeepsItsOutputs) {
  const struct {
    const char *what;
    std::vector<RPacejka> tyres;
  } cases[] = {
      {"Pacejka89", {LoadSet("p89"), LoadSet("p89"), LoadSet("p89"), LoadSet("p89")}},
      {"mf52", {LoadSet("mf52"), LoadSet("mf52full"), LoadSet("mf52"), LoadSet("mf52full")}},
      {"mixed models", {LoadSet("p89"), LoadSet("mf52"), LoadSet("pac2006"), LoadSet("mf52full")}},
  };
  for (const auto &c : cases) {
    std::vector<RPacejka> tyres = c.tyres, alone = c.tyres;
    RPacejka *const wheels[4] = {&tyres[0], &tyres[1], &tyres[2], &tyres[3]};
    RPacejkaQuad quad;
    for (int s = 0; s < 100; s++) {
      // Every fifth step all four; otherwise one wheel in turn is left out.
      const unsigned lanes =
          s % 5 == 4 ? unsigned(RPacejkaQuad::ALL_LANES) : 0xFu & ~(1u << (s % 4));
      for (int w = 0; w < 4; w++) {
        SetInputs(tyres[w], s, w);
        SetInputs(alone[w], s, w);
        if (lanes & (1u << w)) alone[w].Calculate();
      }
      quad.Calculate(wheels, lanes);
      for (int w = 0; w < 4; w++)
        ExpectSame(tyres[w], alone[w],
                   std::string(c.what) + " step " + std::to_string(s) + " wheel " +
                       std::to_string(w));
      if (::testing::Test::HasFailure()) return;
    }
  }
}

namespace {

struct Coefficient {
  const char *name;
  float RPacejka::*field;
};
const Coefficient COEFFICIENTS[] = {
#define RPACEJKA_ENTRY(name) {#name, &RPacejka::name},
    RPACEJKA_COEFFICIENTS(RPACEJKA_ENTRY)
#undef RPACEJKA_ENTRY
};

// Runs the quad and each tyre alone; before step `at` `write` changes wheel 1
// of both. True when that changed one of the wheel's outputs on some step.
bool WriteMidway(const char *set, const std::string &what,
                 const std::function<void(RPacejka &)> &write) {
  std::vector<RPacejka> tyres(4, LoadSet(set)), alone = tyres;
  RPacejka *const wheels[4] = {&tyres[0], &tyres[1], &tyres[2], &tyres[3]};
  RPacejkaQuad quad;
  RPacejka unchanged = tyres[1];
  const int at = 3, steps = 9;
  bool changed = false;
  for (int s = 0; s < steps; s++) {
    if (s == at) {
      write(tyres[1]);
      write(alone[1]);
    }
    for (int w = 0; w < 4; w++) {
      SetInputs(tyres[w], s, w);
      SetInputs(alone[w], s, w);
      alone[w].Calculate();
    }
    SetInputs(unchanged, s, 1);
    unchanged.Calculate();
    quad.Calculate(wheels);
    for (int w = 0; w < 4; w++)
      ExpectSame(tyres[w], alone[w],
                 what + " step " + std::to_string(s) + " wheel " + std::to_string(w));
    const float a[3] = {tyres[1].fx, tyres[1].fy, tyres[1].mz};
    const float b[3] = {unchanged.fx, unchanged.fy, unchanged.mz};
    changed |= std::memcmp(a, b, sizeof a) != 0;
  }
  return changed;
}

} // namespace

// Whatever way a coefficient changes between two evaluations, the very next
// one uses it, as each tyre's own evaluation does: every coefficient written
// directly (in the block of the model in use or the other one), bit-only
// changes, a reload, the defaults, a load that leaves no side by side.
TEST(RPacejkaQuad, EveryCoefficientWriteTakesEffectAtTheNextEvaluation) {
  for (const char *set : {"p89", "mf52full", "pac2006full"}) {
    int changed = 0;
    for (const Coefficient &c : COEFFICIENTS) {
      const auto field = c.field;
      changed += WriteMidway(set, std::string(set) + " " + c.name,
                             [field](RPacejka &p) { p.*field = p.*field * 1.25f + 0.1f; });
      if (::testing::Test::HasFailure()) return;
    }
    // The writes are seen: most coefficients of the model in use move a force.
    EXPECT_GT(changed, std::string(set) == "p89" ? 30 : 60) << set;
  }
  const float nan = std::numeric_limits<float>::quiet_NaN();
  const struct {
    const char *what, *set;
    std::function<void(RPacejka &)> write;
    bool changes;
  } cases[] = {
      {"p89 a1 negative zero", "p89", [](RPacejka &p) { p.a1 = p.a1 == 0 ? -0.0f : -p.a1; }, true},
      {"mf52 pdy1 NaN", "mf52full", [nan](RPacejka &p) { p.pdy1 = nan; }, true},
      {"mf52 reloaded from another set", "mf52full", [](RPacejka &p) { p = LoadSet("mf52"); },
       true},
      {"mf52 loaded over in place", "mf52full",
       [](RPacejka &p) {
         vtest::MessageCapture quiet;
         QInfo info((DATA + "pacejka_set_pac2006full.ini").c_str());
         p.Load(&info, "pacejka");
       },
       true},
      {"pac2006 to defaults", "pac2006full", [](RPacejka &p) { p.SetDefaults(); }, true},
      {"mf52 without nominal load", "mf52full", [](RPacejka &p) { p.fz0 = 0; }, true},
      {"pac2006 scaling of nominal load zero", "pac2006full", [](RPacejka &p) { p.lfz0 = 0; },
       true},
      {"mf52 to Pacejka 89", "mf52full",
       [](RPacejka &p) {
         const RPacejka classic = LoadSet("p89");
         p.model = RPacejka::PACEJKA89;
#define RPACEJKA_TAKE(name) p.name = classic.name;
         RPACEJKA_CLASSIC(RPACEJKA_TAKE)
#undef RPACEJKA_TAKE
       },
       true},
  };
  for (const auto &c : cases) {
    EXPECT_EQ(WriteMidway(c.set, c.what, c.write), c.changes) << c.what;
    if (::testing::Test::HasFailure()) return;
  }
}
