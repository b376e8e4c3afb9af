// The evaluation of the tyre models. Single precision throughout; no
// allocation, no messages. Degenerate coefficient sets are guarded where a
// division would otherwise give infinities or NaN.
#include "vaska/rpacejka.h"

#include "vaska/fastatan.h"
#include "vaska/fastsincos.h"

#include <algorithm>
#include <cmath>

namespace {

constexpr float RAD = 1 / 57.29578f; // the setters' degree factor, inverted
constexpr float TWO_OVER_PI = 0.636619747f;

inline float Sgn(float x) { return x < 0 ? -1.0f : 1.0f; }

// Magic Formula angles C atan(Bx - E (Bx - atan Bx)), several at once: the
// lanes are independent, so the compiler evaluates them side by side instead
// of waiting on one chain of arc tangents after another. The force is then
// D sin(angle), a combined-slip shape cos(angle); lanes may also be set to a
// plain angle after Compute, before SinCos.
template <int N> struct MagicAngles {
  float x[N] = {}, B[N] = {}, C[N] = {}, E[N] = {}, angle[N], sine[N], cosine[N];

  void Set(int i, float slip, float b, float c, float e) {
    x[i] = slip;
    B[i] = b;
    C[i] = c;
    E[i] = e;
  }
  void Compute() {
    for (int i = 0; i < N; i++) {
      float bx = B[i] * x[i];
      angle[i] = C[i] * FastAtan(bx - E[i] * (bx - FastAtan(bx)));
    }
  }
  void SinCos() { FastSinCos(angle, sine, cosine); }
};

// The weight of a pure-slip force under the other slip: the shape at the
// shifted slip over the shape at the shift alone; 0 where that is flat 0.
inline float CombinedWeight(float shifted, float shift) {
  return std::fabs(shift) > 0.00001f ? shifted / shift : 0.0f;
}

inline float CosAtan(float x) { return 1.0f / std::sqrt(1.0f + x * x); }

// sin(2 atan(fz / den)) without the trigonometry; 0 where den is 0, which is
// the limit for every load but 0.
inline float LoadSine(float fz, float den) {
  float q = fz * fz + den * den;
  return q > 0 ? 2.0f * fz * den / q : 0.0f;
}

} // namespace

// Each evaluation also built for AVX2 processors, chosen once at load: twice
// the lanes per instruction. Same results (no fused multiply-adds in this file).
#define WIDE_CLONES __attribute__((target_clones("arch=x86-64-v3", "default")))

WIDE_CLONES void RPacejka::CalcPacejka89() {
  const float Fz = fzKN, kappa = slipRatioPct, alpha = slipAngleDeg, gamma = camberDeg;
  const float absGamma = std::fabs(gamma);
  MagicAngles<4> m; // fx, fy, mz

  const float Cx = b0;
  const float Dx = Fz * (b1 * Fz + b2);
  const float Bx = std::fabs(Cx) < 0.00001f || std::fabs(Dx) < 0.00001f
                       ? 99999.0f
                       : (b3 * Fz * Fz + b4 * Fz) * std::exp(-b5 * Fz) / (Cx * Dx);
  const float SVx = b11 * Fz + b12;
  m.Set(0, kappa + b9 * Fz + b10, Bx, Cx, b6 * Fz * Fz + b7 * Fz + b8);

  const float Cy = a0;
  const float Dy = Fz * (a1 * Fz + a2);
  float By = 99999.0f; // a degenerate set keeps the last cornering stiffness
  if (std::fabs(Cy) >= 0.00001f && std::fabs(Dy) >= 0.00001f && std::fabs(a4) >= 0.00001f) {
    corneringStiffness = a3 * LoadSine(Fz, a4) * (1 - a5 * absGamma);
    By = corneringStiffness / (Cy * Dy);
  }
  const float SVy = a111 * Fz * Fz * gamma + a112 * Fz * gamma + a12 * Fz + a13;
  m.Set(1, alpha + a8 * gamma + a9 * Fz + a10, By, Cy, a6 * Fz + a7);

  const float Cz = c0;
  const float Dz = c1 * Fz * Fz + c2 * Fz;
  const float Bz = std::fabs(Cz) < 0.00001f || std::fabs(Dz) < 0.00001f
                       ? 99999.0f
                       : (c3 * Fz * Fz + c4 * Fz) * (1 - c6 * absGamma) * std::exp(-c5 * Fz) / (Cz * Dz);
  const float SVz = (c14 * Fz * Fz + c15 * Fz) * gamma + c16 * Fz + c17;
  m.Set(2, alpha + c11 * gamma + c12 * Fz + c13, Bz, Cz, (c7 * Fz * Fz + c8 * Fz + c9) * (1 - c10 * absGamma));

  m.Compute();
  m.SinCos();
  fx = Dx * m.sine[0] + SVx;
  fy = Dy * m.sine[1] + SVy;
  mz = Dz * m.sine[2] + SVz;
  longStiffness = Cx * Bx * Dx;
  peakFx = Dx + SVx;
  peakFy = Dy + SVy;
}

// The lanes of the combined-slip models
// (the last two only in the 2006 form: the residual torque's shape and the
// plain angle alphaT).
enum { FX0, FY0, GX, GX0, GY, GY0, TRAIL, SVYK, MF52_LANES, RESIDUAL = MF52_LANES, ALPHA_T, PAC2006_LANES };

WIDE_CLONES void RPacejka::CalcMF52() {
  const float Fz = fzKN * 1000, kappa = slipRatioPct * 0.01f;
  const float gamma = camberDeg * RAD, alpha = slipAngleDeg * RAD;
  const float Fz0p = fz0 * lfz0;
  if (!(std::fabs(Fz0p) >= 0.00001f)) {
    // No nominal load: nothing of the tyre can be scaled.
    fx = fy = mz = longStiffness = corneringStiffness = peakFx = peakFy = 0;
    return;
  }
  const float perFz0 = 1 / Fz0p, dfz = (Fz - Fz0p) * perFz0;
  const float cosAlpha = FastCos(alpha);
  MagicAngles<MF52_LANES> m;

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
  m.Set(FX0, kappaX, Bx, Cx, Ex);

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
  m.Set(FY0, alphaY, By, Cy, Ey);

  // Aligning moment: trail and residual torque
  const float gammaZ = gamma * lgaz;
  const float SHt = qhz1 + qhz2 * dfz + (qhz3 + qhz4 * dfz) * gammaZ;
  const float alphaT = alpha + SHt;
  const float KyaP = std::fabs(Kya) < 0.001f ? 0.001f * Sgn(Kya) : Kya;
  const float perKyaP = 1 / KyaP, lkyPerLmuy = lky / lmuy;
  const float alphaR = alpha + SHy + SVy * perKyaP;
  const float Bt = (qbz1 + qbz2 * dfz + qbz3 * dfz * dfz) *
                   (1 + qbz4 * gammaZ + qbz5 * std::fabs(gammaY)) * lkyPerLmuy;
  const float Ct = qcz1;
  const float Dt = Fz * (qdz1 + qdz2 * dfz) * (1 + qdz3 * gammaZ + qdz4 * gammaZ * gammaZ) *
                   (r0 * perFz0) * lt;
  const float Et = std::min((qez1 + qez2 * dfz + qez3 * dfz * dfz) *
                                (1 + (qez4 + qez5 * gammaZ) * TWO_OVER_PI * FastAtan(Bt * Ct * alphaT)),
                            1.0f);
  const float Br = qbz9 * lkyPerLmuy + qbz10 * By * Cy;
  const float Dr = Fz * ((qdz6 + qdz7 * dfz) + (qdz8 + qdz9 * dfz) * gammaZ) * r0 * lmuy;
  const float k2 = (Kx * perKyaP) * (Kx * perKyaP) * kappa * kappa;
  const float alphaTeq = std::sqrt(alphaT * alphaT + k2) * Sgn(alphaT);
  const float alphaReq = std::sqrt(alphaR * alphaR + k2) * Sgn(alphaR);
  m.Set(TRAIL, alphaTeq, Bt, Ct, Et);

  // Combined slip
  const float Bxa = rbx1 * CosAtan(rbx2 * kappa) * lxal;
  const float Exa = rex1 + rex2 * dfz;
  m.Set(GX, alpha + rhx1, Bxa, rcx1, Exa);
  m.Set(GX0, rhx1, Bxa, rcx1, Exa);
  const float Byk = rby1 * CosAtan(rby2 * (alpha - rby3)) * lyka;
  const float SHyk = rhy1 + rhy2 * dfz, Eyk = rey1 + rey2 * dfz;
  m.Set(GY, kappa + SHyk, Byk, rcy1, Eyk);
  m.Set(GY0, SHyk, Byk, rcy1, Eyk);
  const float DVyk = (rvy1 + rvy2 * dfz + rvy3 * gamma) * CosAtan(rvy4 * alpha) * vykLoadFactor * fzKN;
  m.Set(SVYK, kappa, rvy6, rvy5, 0);

  m.Compute();
  m.SinCos();
  const float SVyk = DVyk * m.sine[SVYK] * lvyka;
  const float Fx0 = Dx * m.sine[FX0] + SVx;
  const float Fy0 = Dy * m.sine[FY0] + SVy;
  fx = CombinedWeight(m.cosine[GX], m.cosine[GX0]) * Fx0;
  const float Fy = CombinedWeight(m.cosine[GY], m.cosine[GY0]) * Fy0 + SVyk;

  const float t = Dt * m.cosine[TRAIL] * cosAlpha;
  const float Mzr = Dr * CosAtan(Br * alphaReq) * cosAlpha;
  const float s = r0 * (ssz1 + ssz2 * (Fy * perFz0) + (ssz3 + ssz4 * dfz) * gamma) * ls;
  const float Mz = -t * (Fy - SVyk) + Mzr + s * fx;

  fy = -Fy;
  mz = -Mz;
  corneringStiffness = -By * Cy * Dy;
  longStiffness = Bx * Cx * Dx;
  peakFx = Dx + SVx;
  peakFy = Dy + SVy;
}

WIDE_CLONES void RPacejka::CalcPacejka2006() {
  const float Fz = fzKN * 1000, kappa = slipRatioPct * 0.01f;
  const float gamma = camberDeg * RAD, alpha = slipAngleDeg * RAD;
  const float Fz0p = fz0 * lfz0;
  if (!(std::fabs(Fz0p) >= 0.00001f)) {
    fx = fy = mz = longStiffness = corneringStiffness = 0;
    return;
  }
  const float perFz0 = 1 / Fz0p, dfz = (Fz - Fz0p) * perFz0;
  float inputs[2] = {gamma, alpha}, sines[2], cosines[2];
  FastSinCos(inputs, sines, cosines);
  const float gs = sines[0], cosAlpha = cosines[1];
  MagicAngles<12> m;
  static_assert(PAC2006_LANES <= 12);

  // Pure longitudinal slip; the contact speed is taken as 0, so no SVx
  const float SHx = (phx1 + phx2 * dfz) * lhx;
  const float kappaX = kappa + SHx;
  const float Cx = pcx1 * lcx;
  const float Kx = Fz * (pkx1 + pkx2 * dfz) * std::exp(pkx3 * dfz) * lkx;
  const float Dx = Fz * (pdx1 + pdx2 * dfz) * lmux * zeta1;
  const float Ex = (pex1 + pex2 * dfz + pex3 * dfz * dfz) * (1 - pex4 * Sgn(kappaX)) * lex;
  const float CDx = Cx * Dx;
  const float Bx = Kx / (CDx + (std::fabs(CDx) < 0.001f ? 0.1f : 0.0f));
  m.Set(FX0, kappaX, Bx, Cx, Ex);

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
  m.Set(FY0, alphaY, By, Cy, Ey);

  // Aligning moment
  const float SHt = qhz1 + qhz2 * dfz + (qhz3 + qhz4 * dfz) * gs;
  const float alphaT = alpha + SHt;
  const float KyaP = Kya >= 0.01f ? Kya : 0.01f;
  const float perKyaP = 1 / KyaP, lkyPerLmuy = lky / lmuy;
  const float alphaR = alpha + SHy + SVy * perKyaP;
  const float Bt = (qbz1 + qbz2 * dfz + qbz3 * dfz * dfz) *
                   (1 + qbz5 * std::fabs(gs) + qbz6 * gs * gs) * (lyka / lmuy);
  const float Ct = qcz1;
  const float Dt = Fz * (r0 * perFz0) * (qdz1 + qdz2 * dfz) * lt *
                   (1 + qdz3 * std::fabs(gs) + qdz4 * gs * gs) * zeta5;
  const float Et = (1 + (qez4 + qez5 * gs) * TWO_OVER_PI * FastAtan(Bt * Ct * alphaT)) *
                   (qez1 + qez2 * dfz + qez3 * dfz * dfz);
  const float Br = (qbz9 * lkyPerLmuy + qbz10 * By * Cy) * zeta6;
  // Dr without its factor cos(alphaT), which comes from the lanes
  const float Dr = Fz * r0 * ((qdz6 + qdz7 * dfz) * lmr * zeta2 + (qdz8 + qdz9 * dfz) * gs * lky * zeta0);
  const float k2 = (Kx * perKyaP) * (Kx * perKyaP) * kappa * kappa;
  const float alphaTeq = std::sqrt(alphaT * alphaT + k2) * Sgn(alphaT);
  const float alphaReq = std::sqrt(alphaR * alphaR + k2) * Sgn(alphaR);
  m.Set(TRAIL, alphaTeq, Bt, Ct, Et);
  m.Set(RESIDUAL, alphaReq, Br, zeta7, 0);

  // Combined slip
  const float Bxa = (rbx1 + rbx3 * gs * gs) * CosAtan(rbx2 * kappa) * lxal;
  const float Exa = rex1 + rex2 * dfz;
  m.Set(GX, alpha + rhx1, Bxa, rcx1, Exa);
  m.Set(GX0, rhx1, Bxa, rcx1, Exa);
  const float Byk = (rby1 + rby4 * gs * gs) * CosAtan(rby2 * (alpha - rby3)) * lyka;
  const float SHyk = rhy1 + rhy2 * dfz, Eyk = rey1 + rey2 * dfz;
  m.Set(GY, kappa + SHyk, Byk, rcy1, Eyk);
  m.Set(GY0, SHyk, Byk, rcy1, Eyk);
  const float DVyk =
      (rvy1 + rvy2 * dfz + rvy3 * gs) * CosAtan(rvy4 * alpha) * vykLoadFactor * fzKN * zeta2;
  m.Set(SVYK, kappa, rvy6, rvy5, 0);

  m.Compute();
  m.angle[ALPHA_T] = alphaT;
  m.SinCos();
  const float SVyk = DVyk * m.sine[SVYK] * lvyka;
  const float Fx0 = Dx * m.sine[FX0];
  const float Fy0 = Dy * m.sine[FY0] + SVy;
  fx = CombinedWeight(m.cosine[GX], m.cosine[GX0]) * Fx0;
  const float Fy = CombinedWeight(m.cosine[GY], m.cosine[GY0]) * Fy0 + SVyk;

  const float t = Dt * m.cosine[TRAIL] * cosAlpha;
  const float Mzr = Dr * m.cosine[ALPHA_T] * m.cosine[RESIDUAL];
  const float s = r0 * (ssz1 + ssz2 * (Fy * perFz0) + (ssz3 + ssz4 * dfz) * gs) * ls;

  fy = -Fy;
  mz = Mzr - t * (Fy - SVyk) + s * fx;
  corneringStiffness = -By * Cy * Dy;
  longStiffness = Bx * Cx * Dx;
}

void RPacejka::Calculate() {
  switch (model) {
    case PACEJKA89: CalcPacejka89(); break;
    case PACEJKA2006: CalcPacejka2006(); break;
    default: CalcMF52(); break;
  }
}
