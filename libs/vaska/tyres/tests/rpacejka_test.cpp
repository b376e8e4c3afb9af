// The tyre model's loading, input clamps, degenerate sets and load-time
// camber check, and the sample passenger-car tyre.
#include "vaska/tyres/rpacejka.h"
#include "vendax/core/qinfo.h"
#include "vendax/core/tests/support.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

namespace {

// The path starts from VELKOR_TEST_DIR rather than the working directory and climbs four levels to
// the shared data folder. The test that needs this tyre works on a copy of it.
const std::string SAMPLE_TYRE =
    std::string(VELKOR_TEST_DIR) + "/../../../../data/cars/default/tyres/passenger_205_60r15.tir";

// Takes newtons, radians and a slip fraction. The setters clamp and convert them, and Calculate
// works on the stored values: within wide ranges 3000, 0.05 and 0.02 become 3 kN, 2.864789 degrees
// and 2 percent. The getters then describe this operating point until the next call.
void Evaluate(RPacejka &p, float fz, float alpha, float kappa, float gamma) {
  p.SetCamber(gamma);
  p.SetSlipAngle(alpha);
  p.SetSlipRatio(kappa);
  p.SetNormalForce(fz);
  p.Calculate();
}

class RPacejkaTest : public ::testing::Test {
protected:
  // A settings file with the given "pacejka" tree, loaded into p_.
  void Load(const std::string &tree, const std::string &name = "car.ini") {
    // The closing brace follows the tree directly, so the tree's last line has to end in a
    // newline. A second Load with the same name replaces the file but goes into the same p_, so
    // values set earlier are what the new load starts from.
    vtest::WriteFileBytes(dir_.file(name), "pacejka\n{\n" + tree + "}\n");
    QInfo info(dir_.file(name).c_str());
    p_.Load(&info, "pacejka");
  }
  vtest::TempDir dir_;
  vtest::MessageCapture messages_;
  RPacejka p_;
};

} // namespace

// Scale factors start at 1 and coefficients at 0, so an unloaded tyre is neutral. The ranges start
// wide enough that normal input passes the clamps unchanged.
TEST(RPacejka, ConstructedState) {
  RPacejka p;
  EXPECT_EQ(p.GetModel(), RPacejka::PACEJKA89);
  EXPECT_FLOAT_EQ(p.r0, 0.3f);
  EXPECT_FLOAT_EQ(p.fz0, 1500);
  EXPECT_FLOAT_EQ(p.longv, 30);
  EXPECT_FLOAT_EQ(p.vykLoadFactor, 1);
  EXPECT_FLOAT_EQ(p.lmuy, 1);
  EXPECT_FLOAT_EQ(p.zeta8, 1);
  EXPECT_FLOAT_EQ(p.pdy1, 0);
  EXPECT_FLOAT_EQ(p.fz_min, 0);
  EXPECT_FLOAT_EQ(p.fz_max, 999999);
  EXPECT_FLOAT_EQ(p.slipangle_min, -99);
}

TEST(RPacejka, InputClamps) {
  RPacejka p;
  // The default range is 0 to 999999 N: a negative load becomes 0, and 5e6 N becomes 999999 N,
  // stored as 999.999 kN.
  p.SetNormalForce(-200);
  EXPECT_FLOAT_EQ(p.fzKN, 0);
  p.SetNormalForce(5e6f);
  EXPECT_FLOAT_EQ(p.fzKN, 999.999f);
  p.SetSlipRatio(0.1f);
  EXPECT_FLOAT_EQ(p.slipRatioPct, 10);
  p.SetSlipAngle(0.1f);
  EXPECT_FLOAT_EQ(p.slipAngleDeg, 5.729578f);

  // Limits are in the setter's unit, so clamping comes before the conversion: 0.3 rad is cut to
  // 0.05 rad and stored as about 2.86 degrees.
  p.camber_min = -0.1f;
  p.camber_max = 0.05f;
  p.SetCamber(0.3f);
  EXPECT_FLOAT_EQ(p.camberDeg, 0.05f * 57.29578f);
  p.SetCamber(-1);
  EXPECT_FLOAT_EQ(p.camberDeg, -0.1f * 57.29578f);
  p.slipangle_min = -0.2f;
  p.slipangle_max = 0.2f;
  p.SetSlipAngle(-3);
  EXPECT_FLOAT_EQ(p.slipAngleDeg, -0.2f * 57.29578f);
  p.slipratio_min = -1;
  p.slipratio_max = 1;
  p.SetSlipRatio(40);
  EXPECT_FLOAT_EQ(p.slipRatioPct, 100);
  p.fz_min = 100;
  p.fz_max = 8000;
  p.SetNormalForce(20);
  EXPECT_FLOAT_EQ(p.fzKN, 0.1f);
  // A range read upside down still gives one of its ends.
  p.fz_min = 9000;
  // With the minimum at 9000 and the maximum at 8000, the load of 20 is raised to 9000 and then
  // cut to 8000. The upper limit has the last word; the other order would give 9 kN.
  p.SetNormalForce(20);
  EXPECT_FLOAT_EQ(p.fzKN, 8.0f);
}

// An empty set makes the peak factor zero, and the Magic Formula's stiffness factor divides by it,
// so unguarded code would yield 0/0. The loops cover 540 points: five models, four loads and 27
// slip and camber combinations. Model 9 is none of the named ones and must behave as well as they
// do.
TEST(RPacejka, ZeroCoefficientsGiveZeroWithoutNaN) {
  for (int model : {int(RPacejka::PACEJKA89), int(RPacejka::MF52), int(RPacejka::PACEJKA2006),
                    int(RPacejka::MF61), 9}) {
    RPacejka p;
    p.model = model;
    for (float fz : {0.0f, 1.0f, 1500.0f, 9000.0f})
      for (float alpha : {-0.3f, 0.0f, 0.2f})
        for (float kappa : {-1.0f, 0.0f, 0.4f})
          for (float gamma : {-0.1f, 0.0f, 0.05f}) {
            Evaluate(p, fz, alpha, kappa, gamma);
            SCOPED_TRACE(testing::Message() << "model " << model << " Fz " << fz << " alpha "
                                            << alpha << " kappa " << kappa << " gamma " << gamma);
            // A NaN compares unequal to everything, so these exact comparisons catch it as well as
            // a stray force.
            EXPECT_EQ(p.GetFx(), 0);
            EXPECT_EQ(p.GetFy(), 0);
            EXPECT_EQ(p.GetMz(), 0);
            // Stiffnesses and peaks only have to be numbers here; their value is left open.
            for (float v : {p.GetLongitudinalStiffness(), p.GetCorneringStiffness(), p.GetPeakFx(),
                            p.GetPeakFy()})
              EXPECT_FALSE(std::isnan(v));
          }
  }
}

// The Magic Formula normalises load as (Fz - Fz0) / Fz0, which would be 3000 / 0 here. The lateral
// coefficients are nonzero on purpose, so that a zero Fy can't be put down to an empty set.
TEST(RPacejka, NoNominalLoadGivesNoNaN) {
  for (int model : {int(RPacejka::MF52), int(RPacejka::PACEJKA2006)}) {
    RPacejka p;
    p.model = model;
    p.pdy1 = 1;
    p.pky1 = -15;
    p.pky2 = 2;
    p.fz0 = 0;
    Evaluate(p, 3000, 0.1f, 0.05f, 0.02f);
    EXPECT_EQ(p.GetFx(), 0);
    EXPECT_EQ(p.GetFy(), 0);
    EXPECT_EQ(p.GetMz(), 0);
  }
}

TEST(RPacejka, ModelNamesAndFriction) {
  struct {
    int model;
    const char *name;
    float muX, muY;
  } cases[] = {
      {RPacejka::PACEJKA89, "Pacejka89/96", 1.2f, 1.1f},
      {RPacejka::MF52, "Magic Formula 5.2", 1.25f, 0.95f},
      {RPacejka::PACEJKA2006, "Pacejka2006", 1.2f, 1.1f},
      {RPacejka::MF61, "Magic Formula 6.1", 1.25f, 0.95f},
      {4, "<PacejkaModel}", 1.2f, 1.1f},
  };
  RPacejka p;
  // Both coefficient families are filled with different values, so a model reading the wrong one
  // shows up. The classic peaks are per mille, b2 = 1200 giving 1.2, while pdx1 and pdy1 are the
  // friction itself. A model number outside the named ones takes the classic pair.
  p.b2 = 1200;
  p.a2 = 1100;
  p.pdx1 = 1.25f;
  p.pdy1 = 0.95f;
  for (auto &c : cases) {
    p.model = c.model;
    EXPECT_STREQ(p.GetModelName(), c.name);
    EXPECT_FLOAT_EQ(p.GetMuX(), c.muX) << c.name;
    EXPECT_FLOAT_EQ(p.GetMuY(), c.muY) << c.name;
  }
}

TEST_F(RPacejkaTest, ClassicCoefficientsDefaultToZeroTheOthersKeepTheirValue) {
  p_.model = RPacejka::PACEJKA89;
  Load("  model=0\n  a0=1.3\n");
  EXPECT_FLOAT_EQ(p_.a0, 1.3f);
  EXPECT_FLOAT_EQ(p_.a2, 0);
  // Straight through LoadCoefficients: current values are the defaults of
  // the Magic Formula keys, but never of the classic ones.
  vtest::WriteFileBytes(dir_.file("more.ini"),
                        "t\n{\n  pcx1=1.7\n  lmuy=0.9\n  slipangle_max=0.4\n}\n");
  QInfo more(dir_.file("more.ini").c_str());
  // A value the Magic Formula load must leave alone, as the classic keys aren't read for that
  // model.
  p_.a2 = 5;
  p_.model = RPacejka::MF52;
  p_.pdx1 = 1.1f;
  p_.LoadCoefficients(&more, "t");
  EXPECT_FLOAT_EQ(p_.pcx1, 1.7f);
  EXPECT_FLOAT_EQ(p_.pdx1, 1.1f);
  EXPECT_FLOAT_EQ(p_.lmuy, 0.9f);
  EXPECT_FLOAT_EQ(p_.slipangle_max, 0.4f);
  EXPECT_FLOAT_EQ(p_.a2, 5);
  // The same tree holds no a2, so reading it as a classic set now replaces the 5 by 0.
  p_.model = RPacejka::PACEJKA89;
  p_.LoadCoefficients(&more, "t");
  EXPECT_FLOAT_EQ(p_.a2, 0);
}

// The import path is resolved against the settings file's folder, and the property file is read
// before the settings, whose keys then override it.
TEST_F(RPacejkaTest, ImportBesideTheSettingsFileThenSettingsOverride) {
  std::filesystem::create_directory(dir_.file("tyres"));
  const std::string tir =
      "[MODEL]\nFITTYP = 61\n[DIMENSIONS]\nUNLOADED_RADIUS = 0.32\n"
      "[VERTICAL]\nFNOMIN = 4200\n[LONG_SLIP_RANGE]\nKPUMIN = -0.8\nKPUMAX = 0.9\n"
      "[SLIP_ANGLE_RANGE]\nALPMIN = -0.5\nALPMAX = 0.6\n"
      "[INCLINATION_ANGLE_RANGE]\nCAMMIN = -0.1\nCAMMAX = 0.11\n"
      "[VERTICAL_FORCE_RANGE]\nFZMIN = 50\nFZMAX = 9000\n"
      "[LONGITUDINAL_COEFFICIENTS]\nPCX1 = 1.6\nPDX1 = 1.2\n"
      "[LATERAL_COEFFICIENTS]\nPCY1 = 1.3\nPDY1 = 0.9\n"
      "[ALIGNING_COEFFICIENTS]\nQBZ1 = 9\nQBZ4 = 7\nSSZ4 = 0.2\n"
      "[SCALING_COEFFICIENTS]\nLFZO = 1.1\nLMUY = 0.8\n";
  vtest::WriteFileBytes(dir_.file("tyres/t.tir"), tir);
  // The backslash is deliberate: paths written the Windows way must find the file too. The second
  // load below uses a forward slash.
  Load("  import_file=tyres\\t.tir\n  pdy1=1.05\n  qbz4=0.5\n");
  EXPECT_EQ(p_.GetModel(), RPacejka::MF61);
  EXPECT_FLOAT_EQ(p_.r0, 0.32f);
  EXPECT_FLOAT_EQ(p_.fz0, 4200);
  EXPECT_FLOAT_EQ(p_.slipratio_min, -0.8f);
  EXPECT_FLOAT_EQ(p_.slipratio_max, 0.9f);
  EXPECT_FLOAT_EQ(p_.slipangle_min, -0.5f);
  EXPECT_FLOAT_EQ(p_.slipangle_max, 0.6f);
  EXPECT_FLOAT_EQ(p_.camber_min, -0.1f);
  EXPECT_FLOAT_EQ(p_.camber_max, 0.11f);
  EXPECT_FLOAT_EQ(p_.fz_min, 50);
  EXPECT_FLOAT_EQ(p_.fz_max, 9000);
  EXPECT_FLOAT_EQ(p_.pcx1, 1.6f);
  EXPECT_FLOAT_EQ(p_.pdy1, 1.05f); // the settings win
  EXPECT_FLOAT_EQ(p_.pcy1, 1.3f);
  EXPECT_FLOAT_EQ(p_.qbz1, 9);
  EXPECT_FLOAT_EQ(p_.qbz4, 0.5f); // never from the file
  EXPECT_FLOAT_EQ(p_.ssz4, 0.2f);
  // The property file spells this key with a letter O at the end, the member with a digit zero.
  EXPECT_FLOAT_EQ(p_.lfz0, 1.1f);
  EXPECT_FLOAT_EQ(p_.lmuy, 0.8f);
  // A scale factor the property file leaves out is 1, not 0, which would wipe out the term it
  // scales.
  EXPECT_FLOAT_EQ(p_.lkx, 1);
  // Reading never rewrites the file.
  EXPECT_EQ(vtest::ReadFileBytes(dir_.file("tyres/t.tir")), tir);

  // Any other fitting type is 5.2; both evaluate alike.
  RPacejka mf61 = p_;
  // Only the [MODEL] section is exchanged; everything from [DIMENSIONS] on is the same text, so
  // the two tyres differ in nothing but the model.
  vtest::WriteFileBytes(dir_.file("tyres/t.tir"),
                        "[MODEL]\nFITTYP = 6\n" + tir.substr(tir.find("[DIM")));
  Load("  import_file=tyres/t.tir\n  pdy1=1.05\n  qbz4=0.5\n");
  EXPECT_EQ(p_.GetModel(), RPacejka::MF52);
  Evaluate(p_, 3000, 0.05f, 0.02f, 0.01f);
  Evaluate(mf61, 3000, 0.05f, 0.02f, 0.01f);
  EXPECT_EQ(p_.GetFx(), mf61.GetFx());
  EXPECT_EQ(p_.GetFy(), mf61.GetFy());
  EXPECT_EQ(p_.GetMz(), mf61.GetMz());
}

// Unlike a missing key in the settings, a failed import doesn't keep current values: pcx1 goes
// from 3 to 0. What results is a 5.2 tyre with zero coefficients, unit scales and the
// constructor's radius and nominal load.
TEST_F(RPacejkaTest, MissingPropertyFileFallsBackToTheImportDefaults) {
  p_.pcx1 = 3;
  Load("  import_file=none.tir\n");
  EXPECT_TRUE(messages_.contains("PTirFile:Load(" + dir_.file("none.tir") + "); can't open file"));
  EXPECT_EQ(p_.GetModel(), RPacejka::MF52);
  EXPECT_FLOAT_EQ(p_.r0, 0.3f);
  EXPECT_FLOAT_EQ(p_.fz0, 1500);
  EXPECT_FLOAT_EQ(p_.pcx1, 0);
  EXPECT_FLOAT_EQ(p_.lmux, 1);
}

TEST_F(RPacejkaTest, CamberWarnings) {
  // Classic set whose camber shift drives Fy up and Mz down.
  Load("  model=0\n  a0=1.3\n  a2=1100\n  a3=1500\n  a4=8\n  a112=20\n"
       "  c0=2.3\n  c2=-6\n  c4=-25\n  c15=-8\n");
  // An assertion rather than an expectation, because the lines below index six texts. Each of the
  // two warnings consists of three messages.
  ASSERT_EQ(messages_.count(), 6u) << messages_.all();
  const auto &t = messages_.texts();
  EXPECT_EQ(t[0], "Pacejka warning; with 2 degrees of inclination angle,\n");
  // Searching backwards from position 0 can only match at the start, so this is a prefix test; the
  // numbers are compared further down.
  EXPECT_EQ(t[1].rfind("lateral force (Fy) goes UP (unexpected) from ", 0), 0u) << t[1];
  EXPECT_EQ(t[2], "This may indicate a sign error in a5/a8/a111/a112.\n");
  EXPECT_EQ(t[3], "Pacejka warning; with 2 degrees of inclination angle,\n");
  EXPECT_EQ(t[4].rfind("aligning moment (Mz) goes DOWN (unexpected) from ", 0), 0u) << t[4];
  EXPECT_EQ(t[5], "This may indicate a sign error in c6/c10/c11/c14/c15.\n");
  // The values at 0 and then at 2 degrees.
  RPacejka q = p_;
  // The load of 1000 N has to equal the one the load-time check uses, or the printed forces would
  // differ.
  Evaluate(q, 1000, 0, 0, 0);
  char line[160];
  const float fy0 = q.GetFy(), mz0 = q.GetMz();
  // Set directly in degrees, past SetCamber, so that 2 is exact and no camber range can cut it.
  q.camberDeg = 2;
  q.Calculate();
  snprintf(line, sizeof(line), "lateral force (Fy) goes UP (unexpected) from %.3f to %.3fN.\n",
           double(fy0), double(q.GetFy()));
  EXPECT_EQ(t[1], line);
  snprintf(line, sizeof(line), "aligning moment (Mz) goes DOWN (unexpected) from %.3f to %.3fN.\n",
           double(mz0), double(q.GetMz()));
  EXPECT_EQ(t[4], line);
  EXPECT_GT(q.GetFy(), fy0);

  // The mirrored set passes quietly.
  messages_.clear();
  // Only the signs of a112 and c15 change, which shows that the check reacts to the direction of
  // the shift and not to its presence.
  Load("  model=0\n  a0=1.3\n  a2=1100\n  a3=1500\n  a4=8\n  a112=-20\n"
       "  c0=2.3\n  c2=-6\n  c4=-25\n  c15=8\n");
  EXPECT_EQ(messages_.count(), 0u) << messages_.all();
}

TEST_F(RPacejkaTest, SamplePassengerTyre) {
  std::filesystem::copy_file(SAMPLE_TYRE, dir_.file("sample.tir"));
  const std::string before = vtest::ReadFileBytes(dir_.file("sample.tir"));
  Load("  import_file=sample.tir\n");
  EXPECT_EQ(messages_.count(), 0u) << messages_.all();
  EXPECT_EQ(p_.GetModel(), RPacejka::MF52);
  EXPECT_EQ(vtest::ReadFileBytes(dir_.file("sample.tir")), before);

  // At the nominal load the peak lateral force is near mu times the load,
  // and the peak traction force near its own mu times the load.
  const float fz = p_.fz0;
  float peakFy = 0, peakFx = 0, slipAtPeak = 0;
  // Slip angle runs from -0.3 to 0.3 rad in steps of 0.001 and slip ratio from -0.6 to 0.6 in
  // steps of 0.002, each with the other at zero so that combined slip can't lower the peak.
  for (int i = -300; i <= 300; i++) {
    Evaluate(p_, fz, i * 0.001f, 0, 0);
    if (std::fabs(p_.GetFy()) > peakFy) {
      peakFy = std::fabs(p_.GetFy());
      slipAtPeak = std::fabs(i * 0.001f);
    }
    Evaluate(p_, fz, 0, i * 0.002f, 0);
    peakFx = std::max(peakFx, std::fabs(p_.GetFx()));
  }
  // The 6 percent leave room for the curve's offsets, which move the two peaks away from exactly
  // mu times the load.
  EXPECT_NEAR(peakFy / (p_.GetMuY() * fz), 1, 0.06);
  EXPECT_NEAR(peakFx / (p_.GetMuX() * fz), 1, 0.06);
  EXPECT_GT(slipAtPeak, 0.05f); // past the linear range, well inside the fitted one
  EXPECT_LT(slipAtPeak, 0.35f);

  // Cornering stiffness of a car tyre: 0.12 to 0.3 N per degree and N of load.
  Evaluate(p_, fz, 0, 0, 0);
  // The stiffness is per radian: 45837 N/rad is 800 N per degree, which at a load of 4000 N gives
  // 0.2.
  const float perDegree = p_.GetCorneringStiffness() / 57.29578f;
  EXPECT_GT(perDegree / fz, 0.12f);
  EXPECT_LT(perDegree / fz, 0.3f);
  // Lateral force grows with slip angle and keeps its sign; the aligning
  // moment opposes it at small slip.
  Evaluate(p_, fz, 0.03f, 0, 0);
  EXPECT_GT(p_.GetFy(), 0);
  EXPECT_LT(p_.GetMz(), 0);
  Evaluate(p_, fz, -0.03f, 0, 0);
  EXPECT_LT(p_.GetFy(), 0);
  // Braking at full slip gives less than the peak.
  Evaluate(p_, fz, 0, -1, 0);
  EXPECT_LT(p_.GetFx(), 0);
  EXPECT_LT(std::fabs(p_.GetFx()), peakFx);
}
