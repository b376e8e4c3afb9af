// The evaluation of the tyre models. Single precision throughout; no
// allocation, no messages. Degenerate coefficient sets are guarded where a
// division would otherwise give infinities or NaN.
#include "vaska/rpacejka.h"

#include <algorithm>
#include <cmath>

namespace {

constexpr float DEG = 57.29578f;
constexpr float TWO_OVER_PI = 0.636619747f;

inline float Sgn(float x) { return x < 0 ? -1.0f : 1.0f; }

// D sin(C atan(Bx - E (Bx - atan Bx)))
inline float MagicFormula(float x, float B, float C, float D, float E) {
  float bx = B * x;
  return D * std::sin(C * std::atan(bx - E * (bx - std::atan(bx))));
}

// cos(C atan(Bx - E (Bx - atan Bx))), the shape of the combined-slip weights
inline float CosineShape(float x, float B, float C, float E) {
  float bx = B * x;
  return std::cos(C * std::atan(bx - E * (bx - std::atan(bx))));
}

// The weight of a pure-slip force under the other slip: the shape at the
// shifted slip over the shape at the shift alone; 0 where that is flat 0.
inline float CombinedWeight(float slip, float shift, float B, float C, float E) {
  float den = CosineShape(shift, B, C, E);
  return std::fabs(den) > 0.00001f ? CosineShape(slip + shift, B, C, E) / den : 0.0f;
}

inline float CosAtan(float x) { return 1.0f / std::sqrt(1.0f + x * x); }

// sin(2 atan(fz / den)) without the trigonometry; 0 where den is 0, which is
// the limit for every load but 0.
inline float LoadSine(float fz, float den) {
  float q = fz * fz + den * den;
  return q > 0 ? 2.0f * fz * den / q : 0.0f;
}

} // namespace

void RPacejka::Calculate() {
  switch (model) {
    case PACEJKA89: CalcPacejka89(); break;
    case PACEJKA2006: CalcPacejka2006(); break;
    default: CalcMF52(); break;
  }
}

void RPacejka::CalcPacejka89() {
  const float Fz = fzKN, kappa = slipRatioPct, alpha = slipAngleDeg, gamma = camberDeg;
  const float absGamma = std::fabs(gamma);

  float C = b0;
  float D = Fz * (b1 * Fz + b2);
  float B = std::fabs(C) < 0.00001f || std::fabs(D) < 0.00001f
                ? 99999.0f
                : (b3 * Fz * Fz + b4 * Fz) * std::exp(-b5 * Fz) / (C * D);
  float E = b6 * Fz * Fz + b7 * Fz + b8;
  float Sh = b9 * Fz + b10;
  float Sv = b11 * Fz + b12;
  fx = MagicFormula(kappa + Sh, B, C, D, E) + Sv;
  longStiffness = C * B * D;
  peakFx = D + Sv;

  C = a0;
  D = Fz * (a1 * Fz + a2);
  if (std::fabs(C) < 0.00001f || std::fabs(D) < 0.00001f || std::fabs(a4) < 0.00001f) {
    B = 99999.0f; // the cornering stiffness keeps its last value
  } else {
    corneringStiffness = a3 * LoadSine(Fz, a4) * (1 - a5 * absGamma);
    B = corneringStiffness / (C * D);
  }
  E = a6 * Fz + a7;
  Sh = a8 * gamma + a9 * Fz + a10;
  Sv = a111 * Fz * Fz * gamma + a112 * Fz * gamma + a12 * Fz + a13;
  fy = MagicFormula(alpha + Sh, B, C, D, E) + Sv;
  peakFy = D + Sv;

  C = c0;
  D = c1 * Fz * Fz + c2 * Fz;
  B = std::fabs(C) < 0.00001f || std::fabs(D) < 0.00001f
          ? 99999.0f
          : (c3 * Fz * Fz + c4 * Fz) * (1 - c6 * absGamma) * std::exp(-c5 * Fz) / (C * D);
  E = (c7 * Fz * Fz + c8 * Fz + c9) * (1 - c10 * absGamma);
  Sh = c11 * gamma + c12 * Fz + c13;
  Sv = (c14 * Fz * Fz + c15 * Fz) * gamma + c16 * Fz + c17;
  mz = MagicFormula(alpha + Sh, B, C, D, E) + Sv;
}

void RPacejka::CalcMF52() {
  const float Fz = fzKN * 1000, kappa = slipRatioPct * 0.01f;
  const float gamma = camberDeg / DEG, alpha = slipAngleDeg / DEG;
  const float Fz0p = fz0 * lfz0;
  if (!(std::fabs(Fz0p) >= 0.00001f)) {
    // No nominal load: nothing of the tyre can be scaled.
    fx = fy = mz = longStiffness = corneringStiffness = peakFx = peakFy = 0;
    return;
  }
  const float dfz = (Fz - Fz0p) / Fz0p;

  // Pure longitudinal slip
  const float SHx = (phx1 + phx2 * dfz) * lhx;
  const float kappaX = kappa + SHx;
  const float gammaX = gamma * lgax;
  const float Cx = pcx1 * lcx;
  const float Dx = (pdx1 + pdx2 * dfz) * (1 - pdx3 * gammaX * gammaX) * lmux * Fz;
  const float Ex =
      std::min((pex1 + pex2 * dfz + pex3 * dfz * dfz) * (1 - pex4 * Sgn(kappaX)) * lex, 1.0f);
  const float Kx = Fz * (pkx1 + pkx2 * dfz) * std::exp(pkx3 * dfz) * lkx;
  const float CDx = Cx * Dx;
  const float Bx = Kx / (std::fabs(CDx) >= 0.001f ? CDx : CDx + 0.001f);
  const float SVx = Fz * (pvx1 + pvx2 * dfz) * lvx * lmux;
  const float Fx0 = MagicFormula(kappaX, Bx, Cx, Dx, Ex) + SVx;

  // Pure side slip
  const float gammaY = gamma * lgay;
  const float Cy = pcy1 * lcy;
  const float Dy = (pdy1 + pdy2 * dfz) * (1 - pdy3 * gammaY * gammaY) * lmuy * Fz;
  const float Kya =
      pky1 * Fz0p * LoadSine(Fz, pky2 * Fz0p) * (1 - pky3 * std::fabs(gammaY)) * lfz0 * lky;
  const float CDy = Cy * Dy;
  const float By = Kya / (std::fabs(CDy) >= 0.001f ? CDy : CDy + 0.001f);
  const float SHy = (phy1 + phy2 * dfz) * lhy + phy3 * gammaY;
  const float SVy = Fz * ((pvy1 + pvy2 * dfz) * lvy + (pvy3 + pvy4 * dfz) * gammaY) * lmuy;
  const float alphaY = alpha + SHy;
  const float Ey =
      std::min((pey1 + pey2 * dfz) * (1 - (pey3 + pey4 * gammaY) * Sgn(alphaY)) * ley, 1.0f);
  const float Fy0 = MagicFormula(alphaY, By, Cy, Dy, Ey) + SVy;

  // Aligning moment: trail and residual torque
  const float gammaZ = gamma * lgaz;
  const float SHt = qhz1 + qhz2 * dfz + (qhz3 + qhz4 * dfz) * gammaZ;
  const float alphaT = alpha + SHt;
  const float KyaP = std::fabs(Kya) < 0.001f ? 0.001f * Sgn(Kya) : Kya;
  const float alphaR = alpha + SHy + SVy / KyaP;
  const float Bt = (qbz1 + qbz2 * dfz + qbz3 * dfz * dfz) *
                   (1 + qbz4 * gammaZ + qbz5 * std::fabs(gammaY)) * lky / lmuy;
  const float Ct = qcz1;
  const float Dt = Fz * (qdz1 + qdz2 * dfz) * (1 + qdz3 * gammaZ + qdz4 * gammaZ * gammaZ) *
                   (r0 / Fz0p) * lt;
  const float Et = std::min((qez1 + qez2 * dfz + qez3 * dfz * dfz) *
                                (1 + (qez4 + qez5 * gammaZ) * TWO_OVER_PI * std::atan(Bt * Ct * alphaT)),
                            1.0f);
  const float Br = qbz9 * lky / lmuy + qbz10 * By * Cy;
  const float Dr = Fz * ((qdz6 + qdz7 * dfz) + (qdz8 + qdz9 * dfz) * gammaZ) * r0 * lmuy;

  // Combined slip
  const float Bxa = rbx1 * CosAtan(rbx2 * kappa) * lxal;
  fx = CombinedWeight(alpha, rhx1, Bxa, rcx1, rex1 + rex2 * dfz) * Fx0;
  const float DVyk = (rvy1 + rvy2 * dfz + rvy3 * gamma) * CosAtan(rvy4 * alpha) * vykLoadFactor * fzKN;
  const float SVyk = DVyk * std::sin(rvy5 * std::atan(rvy6 * kappa)) * lvyka;
  const float Byk = rby1 * CosAtan(rby2 * (alpha - rby3)) * lyka;
  const float Fy = CombinedWeight(kappa, rhy1 + rhy2 * dfz, Byk, rcy1, rey1 + rey2 * dfz) * Fy0 + SVyk;

  const float k2 = (Kx / KyaP) * (Kx / KyaP) * kappa * kappa;
  const float alphaTeq = std::sqrt(alphaT * alphaT + k2) * Sgn(alphaT);
  const float alphaReq = std::sqrt(alphaR * alphaR + k2) * Sgn(alphaR);
  const float cosAlpha = std::cos(alpha);
  const float t = Dt * CosineShape(alphaTeq, Bt, Ct, Et) * cosAlpha;
  const float Mzr = Dr * CosAtan(Br * alphaReq) * cosAlpha;
  const float s = r0 * (ssz1 + ssz2 * (Fy / Fz0p) + (ssz3 + ssz4 * dfz) * gamma) * ls;
  const float Mz = -t * (Fy - SVyk) + Mzr + s * fx;

  fy = -Fy;
  mz = -Mz;
  corneringStiffness = -By * Cy * Dy;
  longStiffness = Bx * Cx * Dx;
  peakFx = Dx + SVx;
  peakFy = Dy + SVy;
}

void RPacejka::CalcPacejka2006() {
  const float Fz = fzKN * 1000, kappa = slipRatioPct * 0.01f;
  const float gamma = camberDeg / DEG, alpha = slipAngleDeg / DEG;
  const float Fz0p = fz0 * lfz0;
  if (!(std::fabs(Fz0p) >= 0.00001f)) {
    fx = fy = mz = longStiffness = corneringStiffness = 0;
    return;
  }
  const float dfz = (Fz - Fz0p) / Fz0p;
  const float gs = std::sin(gamma);

  // Pure longitudinal slip; the contact speed is taken as 0, so no SVx
  const float SHx = (phx1 + phx2 * dfz) * lhx;
  const float kappaX = kappa + SHx;
  const float Cx = pcx1 * lcx;
  const float Kx = Fz * (pkx1 + pkx2 * dfz) * std::exp(pkx3 * dfz) * lkx;
  const float Dx = Fz * (pdx1 + pdx2 * dfz) * lmux * zeta1;
  const float Ex = (pex1 + pex2 * dfz + pex3 * dfz * dfz) * (1 - pex4 * Sgn(kappaX)) * lex;
  const float CDx = Cx * Dx;
  const float Bx = Kx / (CDx + (std::fabs(CDx) < 0.001f ? 0.1f : 0.0f));
  const float Fx0 = MagicFormula(kappaX, Bx, Cx, Dx, Ex);

  // Pure side slip
  const float Cy = pcy1 * lcy;
  const float Dy = (pdy1 + pdy2 * dfz) * (1 - pdy3 * gs * gs) * lmuy * Fz * zeta2;
  const float Kya = pky1 * Fz0p * LoadSine(Fz, pky2 * Fz0p) * lyka * (1 - pky3 * gs * gs) * zeta3;
  const float CDy = Cy * Dy;
  const float By = Kya / (CDy + (std::fabs(CDy) < 0.001f ? 0.001f : 0.0f));
  const float SHy = (phy1 + phy2 * dfz) * lhy + phy3 * gs * lky * zeta0 + zeta4 - 1;
  const float SVy = Fz * (pvy1 + pvy2 * dfz) * lvy * lmuy * zeta2 +
                    gs * Fz * (pvy3 + pvy4 * dfz) * lky * lmuy * zeta2;
  const float alphaY = alpha + SHy;
  const float Ey = (pey1 + pey2 * dfz) * (1 - (pey3 + pey4 * gs) * Sgn(alphaY)) * ley;
  const float Fy0 = MagicFormula(alphaY, By, Cy, Dy, Ey) + SVy;

  // Aligning moment
  const float SHt = qhz1 + qhz2 * dfz + (qhz3 + qhz4 * dfz) * gs;
  const float alphaT = alpha + SHt;
  const float KyaP = Kya >= 0.01f ? Kya : 0.01f;
  const float alphaR = alpha + SHy + SVy / KyaP;
  const float Bt = (qbz1 + qbz2 * dfz + qbz3 * dfz * dfz) *
                   (1 + qbz5 * std::fabs(gs) + qbz6 * gs * gs) * lyka / lmuy;
  const float Ct = qcz1;
  const float Dt = Fz * (r0 / Fz0p) * (qdz1 + qdz2 * dfz) * lt *
                   (1 + qdz3 * std::fabs(gs) + qdz4 * gs * gs) * zeta5;
  const float Et = (1 + (qez4 + qez5 * gs) * TWO_OVER_PI * std::atan(Bt * Ct * alphaT)) *
                   (qez1 + qez2 * dfz + qez3 * dfz * dfz);
  const float Br = (qbz9 * lky / lmuy + qbz10 * By * Cy) * zeta6;
  const float Cr = zeta7;
  const float Dr = Fz * r0 *
                   ((qdz6 + qdz7 * dfz) * lmr * zeta2 + (qdz8 + qdz9 * dfz) * gs * lky * zeta0) *
                   std::cos(alphaT);

  // Combined slip
  const float Bxa = (rbx1 + rbx3 * gs * gs) * CosAtan(rbx2 * kappa) * lxal;
  fx = CombinedWeight(alpha, rhx1, Bxa, rcx1, rex1 + rex2 * dfz) * Fx0;
  const float DVyk =
      (rvy1 + rvy2 * dfz + rvy3 * gs) * CosAtan(rvy4 * alpha) * vykLoadFactor * fzKN * zeta2;
  const float SVyk = DVyk * std::sin(rvy5 * std::atan(rvy6 * kappa)) * lvyka;
  const float Byk = (rby1 + rby4 * gs * gs) * CosAtan(rby2 * (alpha - rby3)) * lyka;
  const float Fy = CombinedWeight(kappa, rhy1 + rhy2 * dfz, Byk, rcy1, rey1 + rey2 * dfz) * Fy0 + SVyk;

  const float k2 = (Kx / KyaP) * (Kx / KyaP) * kappa * kappa;
  const float alphaTeq = std::sqrt(alphaT * alphaT + k2) * Sgn(alphaT);
  const float alphaReq = std::sqrt(alphaR * alphaR + k2) * Sgn(alphaR);
  const float t = Dt * CosineShape(alphaTeq, Bt, Ct, Et) * std::cos(alpha);
  const float Mzr = Dr * std::cos(Cr * std::atan(Br * alphaReq));
  const float s = r0 * (ssz1 + ssz2 * (Fy / Fz0p) + (ssz3 + ssz4 * dfz) * gs) * ls;

  fy = -Fy;
  mz = Mzr - t * (Fy - SVyk) + s * fx;
  corneringStiffness = -By * Cy * Dy;
  longStiffness = Bx * Cx * Dx;
}
