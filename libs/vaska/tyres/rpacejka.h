// The Magic Formula tyre: longitudinal force, lateral force and aligning
// moment from camber, slip angle, slip ratio and load, with the stiffnesses
// and peak forces the wheel's friction rules use.
//
//   model 0  "Pacejka89/96"      the 1989 formula in kN, degrees and percent
//   model 1  "Magic Formula 5.2" combined slip in SI units
//   model 2  "Pacejka2006"       the 6.1-style equations, turn-slip factors 1
//   model 3  "Magic Formula 6.1" evaluated as model 1 (and so is any other)
//
// Coefficients come from a wheel's "pacejka" settings tree, from a tyre
// property file it names (then the tree overrides), or are set directly.
// Per step: SetCamber, SetSlipAngle, SetSlipRatio, SetNormalForce,
// Calculate, then the getters. Calculate allocates nothing and prints nothing.
//
// RPacejkaQuad evaluates the four tyres of a car together.
//
// Signs: fy and mz are the negated outputs of the published forms (model 2
// negates fy only); the load-time check expects 2 degrees of camber to lower
// fy and raise mz.
#pragma once

class QInfo;

class RPacejka {
public:
  enum { PACEJKA89 = 0, MF52 = 1, PACEJKA2006 = 2, MF61 = 3 };

  RPacejka();

  void SetDefaults(); // coefficients 0, scaling and turn-slip factors 1, model 0
  // From "<prefix>.import_file" (beside the settings file) and the tree's
  // keys, then the camber sanity check. Always true.
  bool Load(QInfo *info, const char *prefix);
  bool LoadCoefficients(QInfo *info, const char *prefix);
  bool ImportTirFile(const char *path);

  // Clamped into their ranges and stored in the model's units.
  void SetCamber(float rad);
  void SetSlipAngle(float rad);
  void SetSlipRatio(float ratio);
  void SetNormalForce(float n);
  void Calculate();

  float GetFx() const { return fx; }
  float GetFy() const { return fy; }
  float GetMz() const { return mz; }
  int GetModel() const { return model; }
  const char *GetModelName() const;
  float GetMuX() const;
  float GetMuY() const;
  float GetLongitudinalStiffness() const { return longStiffness; }
  float GetCorneringStiffness() const { return corneringStiffness; }
  float GetPeakFx() const { return peakFx; }
  float GetPeakFy() const { return peakFy; }

  // What every step reads comes first, then the coefficients by model, so
  // that a step touches a few lines of the tyre and not all of them.
  int model;
  // Input ranges (rad, fraction, rad, N)
  float slipangle_min, slipangle_max, slipratio_min, slipratio_max;
  float camber_min, camber_max, fz_min, fz_max;
  // Inputs in the model's units
  float camberDeg, slipAngleDeg, slipRatioPct, fzKN;
  // Outputs
  float fx, fy, mz; // N, N, N*m
  float longStiffness, corneringStiffness, peakFx, peakFy;
  // Pacejka 89 (lateral, longitudinal, aligning)
  float a0, a1, a2, a3, a4, a5, a6, a7, a8, a9, a10, a111, a112, a12, a13;
  float b0, b1, b2, b3, b4, b5, b6, b7, b8, b9, b10, b11, b12;
  float c0, c1, c2, c3, c4, c5, c6, c7, c8, c9, c10, c11, c12, c13, c14, c15, c16, c17;
  // Scaling factors
  float lfz0, lcx, lmux, lex, lkx, lhx, lvx, lgax, lcy, lmuy, ley, lky, lhy, lvy, lgay, ltr, lres,
      lgaz, lxal, lyka, lvyka, ls, lsgkp, lsgal, lgyr, lmx, lvmx, lmy, lmr, lt;
  // Longitudinal
  float pcx1, pdx1, pdx2, pdx3, pex1, pex2, pex3, pex4, pkx1, pkx2, pkx3, phx1, phx2, pvx1, pvx2,
      rbx1, rbx2, rbx3, rcx1, rex1, rex2, rhx1, ptx1, ptx2, ptx3;
  // Lateral
  float pcy1, pdy1, pdy2, pdy3, pey1, pey2, pey3, pey4, pky1, pky2, pky3, phy1, phy2, phy3, pvy1,
      pvy2, pvy3, pvy4, rby1, rby2, rby3, rby4, rcy1, rey1, rey2, rhy1, rhy2, rvy1, rvy2, rvy3,
      rvy4, rvy5, rvy6, pty1, pty2;
  // Aligning
  float qbz1, qbz2, qbz3, qbz4, qbz5, qbz6, qbz9, qbz10, qcz1, qdz1, qdz2, qdz3, qdz4, qdz6, qdz7,
      qdz8, qdz9, qez1, qez2, qez3, qez4, qez5, qhz1, qhz2, qhz3, qhz4, ssz1, ssz2, ssz3, ssz4;
  float zeta0, zeta1, zeta2, zeta3, zeta4, zeta5, zeta6, zeta7, zeta8; // model 2 only
  // Dimensions
  float r0;    // unloaded radius, m
  float fz0;   // nominal load, N
  float longv; // reference speed
  float mbelt;
  float vykLoadFactor; // times the load in kN in the combined lateral shift
  float lmp, lkyc, lkzc;

private:
  void CalcPacejka89();
  void CalcMF52();
  void CalcPacejka2006();
  void CheckCamber();
};
