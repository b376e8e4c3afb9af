// The evaluation of the tyre models. Single precision throughout; no
// allocation, no messages. Degenerate coefficient sets are guarded where a
// division would otherwise give infinities or NaN.
//
// Each model is written once, over the number type F, the holder K of the
// coefficients and the holder T of inputs and outputs: a float and the
// RPacejka itself as both for one wheel, or Float4, RPacejkaLaneCoefficients
// and RPacejkaLanes for four wheels side by side. Guards
// are selects, so the four lanes go the same way; each lane computes what
// the float does, operation for operation.
#include "vaska/tyres/rpacejka.h"

#include "vaska/tyres/fastatan.h"
#include "vaska/tyres/fastsincos.h"
#include "vaska/tyres/rpacejkalanes.h"

#include <type_traits>

namespace {

constexpr float RAD = 1 / 57.29578f; // the setters' degree factor, inverted
constexpr float TWO_OVER_PI = 0.636619747f;

// The model templates are expanded inside each build of their callers below
// (plain and AVX2), never called as one shared plain copy.
#define MODEL_INLINE LANES_INLINE

template <class F> MODEL_INLINE F Sgn(F x) { return Select(x < 0.0f, F(-1.0f), F(1.0f)); }

// Magic Formula angles C atan(Bx - E (Bx - atan Bx)), several at once: the
// lanes are independent, so the compiler evaluates them side by side instead
// of waiting on one chain of arc tangents after another. The force is then
// D sin(angle), a combined-slip shape cos(angle); lanes may also be set to a
// plain angle after Compute, before SinCos. These are one wheel's (F float,
// PER_ROW doesn't apply), its lanes stored and loaded as rows.
template <int N> struct StoredAngles {
  float x[N] = {}, B[N] = {}, C[N] = {}, E[N] = {}, angle[N], sine[N], cosine[N];

  MODEL_INLINE void Set(int i, float slip, float b, float c, float e) {
    x[i] = slip;
    B[i] = b;
    C[i] = c;
    E[i] = e;
  }
  MODEL_INLINE void Compute() {
    for (int i = 0; i < N; i++) {
      float bx = B[i] * x[i];
      angle[i] = C[i] * FastAtan(bx - E[i] * (bx - FastAtan(bx)));
    }
  }
  MODEL_INLINE void SetAngle(int i, float a) { angle[i] = a; }
  MODEL_INLINE void SinCos() { FastSinCos(angle, sine, cosine); }
  MODEL_INLINE float Sine(int i) const { return sine[i]; }
  MODEL_INLINE float Cosine(int i) const { return cosine[i]; }
};

// The same for up to four lanes in one row built where the lanes are held
// (registers): a row loaded after its lanes were stored one by one waits
// until every one of those stores is done, which for a few lanes costs more
// than putting them together.
template <int N> struct HeldAngles {
  static_assert(N <= 4);
  using Row = Floats<4>;
  float x[4] = {}, B[4] = {}, C[4] = {}, E[4] = {};
  Row angle[1] = {}, sine[1] = {}, cosine[1] = {};

  static MODEL_INLINE Row Gather(const float (&p)[4]) {
    return Row(Row::Vector{p[0], p[1], p[2], p[3]});
  }
  MODEL_INLINE void Set(int i, float slip, float b, float c, float e) {
    x[i] = slip;
    B[i] = b;
    C[i] = c;
    E[i] = e;
  }
  MODEL_INLINE void Compute() {
    const Row bx = Gather(B) * Gather(x);
    angle[0] = Gather(C) * FastAtan(bx - Gather(E) * (bx - FastAtan(bx)));
  }
  MODEL_INLINE void SetAngle(int i, float a) { angle[0].v[i] = a; }
  MODEL_INLINE void SinCos() { FastSinCos(angle, sine, cosine); }
  MODEL_INLINE float Sine(int i) const { return sine[0][i]; }
  MODEL_INLINE float Cosine(int i) const { return cosine[0][i]; }
};

template <int N, class F, int PER_ROW>
struct MagicAngles : std::conditional_t<(N <= 4), HeldAngles<N>, StoredAngles<N>> {};

// The same for four wheels: PER_ROW angles of all four wheels per row,
// wheel by wheel within each angle, the rows' chains side by side.
template <int N, int PER_ROW> struct MagicAngles<N, Float4, PER_ROW> {
  static constexpr int ROWS = (N + PER_ROW - 1) / PER_ROW;
  using Row = Floats<4 * PER_ROW>;
  Row x[ROWS] = {}, B[ROWS] = {}, C[ROWS] = {}, E[ROWS] = {}, angle[ROWS], sine[ROWS], cosine[ROWS];

  MODEL_INLINE void Set(int i, Float4 slip, Float4 b, Float4 c, Float4 e) {
    x[i / PER_ROW].SetPart(4 * (i % PER_ROW), slip);
    B[i / PER_ROW].SetPart(4 * (i % PER_ROW), b);
    C[i / PER_ROW].SetPart(4 * (i % PER_ROW), c);
    E[i / PER_ROW].SetPart(4 * (i % PER_ROW), e);
  }
  MODEL_INLINE void Compute() {
#pragma GCC unroll 8
    for (int i = 0; i < ROWS; i++) {
      const Row bx = B[i] * x[i];
      angle[i] = C[i] * FastAtan(bx - E[i] * (bx - FastAtan(bx)));
    }
  }
  MODEL_INLINE void SetAngle(int i, Float4 a) { angle[i / PER_ROW].SetPart(4 * (i % PER_ROW), a); }
  MODEL_INLINE void SinCos() { FastSinCos(angle, sine, cosine); }
  MODEL_INLINE Float4 Sine(int i) const {
    return sine[i / PER_ROW].template Part<4>(4 * (i % PER_ROW));
  }
  MODEL_INLINE Float4 Cosine(int i) const {
    return cosine[i / PER_ROW].template Part<4>(4 * (i % PER_ROW));
  }
};

// The weight of a pure-slip force under the other slip: the shape at the
// shifted slip over the shape at the shift alone; 0 where that is flat 0.
template <class F> MODEL_INLINE F CombinedWeight(F shifted, F shift) {
  return Select(Abs(shift) > 0.00001f, shifted / shift, F(0.0f));
}

template <class F> MODEL_INLINE F CosAtan(F x) { return 1.0f / Sqrt(1.0f + x * x); }

// sin(2 atan(fz / den)) without the trigonometry; 0 where den is 0, which is
// the limit for every load but 0.
template <class F> MODEL_INLINE F LoadSine(F fz, F den) {
  const F q = fz * fz + den * den;
  return Select(q > 0.0f, 2.0f * fz * den / q, F(0.0f));
}

template <class F, int PER_ROW, class K, class T>
MODEL_INLINE void EvalPacejka89(const K &k, T &t) {
  const F Fz = t.fzKN, kappa = t.slipRatioPct, alpha = t.slipAngleDeg, gamma = t.camberDeg;
  const F absGamma = Abs(gamma);
  MagicAngles<4, F, PER_ROW> m; // fx, fy, mz

  const F Cx = k.b0;
  const F Dx = Fz * (k.b1 * Fz + k.b2);
  const F Bx = Select(Either(Abs(Cx) < 0.00001f, Abs(Dx) < 0.00001f), F(99999.0f),
                      (k.b3 * Fz * Fz + k.b4 * Fz) * Exp(-k.b5 * Fz) / (Cx * Dx));
  const F SVx = k.b11 * Fz + k.b12;
  m.Set(0, kappa + k.b9 * Fz + k.b10, Bx, Cx, k.b6 * Fz * Fz + k.b7 * Fz + k.b8);

  const F Cy = k.a0;
  const F Dy = Fz * (k.a1 * Fz + k.a2);
  // A degenerate set keeps the last cornering stiffness.
  const auto lateral = Both(Both(Abs(Cy) >= 0.00001f, Abs(Dy) >= 0.00001f), Abs(k.a4) >= 0.00001f);
  const F cornering = k.a3 * LoadSine(Fz, k.a4) * (1.0f - k.a5 * absGamma);
  t.corneringStiffness = Select(lateral, cornering, t.corneringStiffness);
  const F By = Select(lateral, cornering / (Cy * Dy), F(99999.0f));
  const F SVy = k.a111 * Fz * Fz * gamma + k.a112 * Fz * gamma + k.a12 * Fz + k.a13;
  m.Set(1, alpha + k.a8 * gamma + k.a9 * Fz + k.a10, By, Cy, k.a6 * Fz + k.a7);

  const F Cz = k.c0;
  const F Dz = k.c1 * Fz * Fz + k.c2 * Fz;
  const F Bz =
      Select(Either(Abs(Cz) < 0.00001f, Abs(Dz) < 0.00001f), F(99999.0f),
             (k.c3 * Fz * Fz + k.c4 * Fz) * (1.0f - k.c6 * absGamma) * Exp(-k.c5 * Fz) / (Cz * Dz));
  const F SVz = (k.c14 * Fz * Fz + k.c15 * Fz) * gamma + k.c16 * Fz + k.c17;
  m.Set(2, alpha + k.c11 * gamma + k.c12 * Fz + k.c13, Bz, Cz,
        (k.c7 * Fz * Fz + k.c8 * Fz + k.c9) * (1.0f - k.c10 * absGamma));

  m.Compute();
  m.SinCos();
  t.fx = Dx * m.Sine(0) + SVx;
  t.fy = Dy * m.Sine(1) + SVy;
  t.mz = Dz * m.Sine(2) + SVz;
  t.longStiffness = Cx * Bx * Dx;
  t.peakFx = Dx + SVx;
  t.peakFy = Dy + SVy;
}

// No nominal load: nothing of the tyre can be scaled.
MODEL_INLINE bool NoNominalLoad(float Fz0p) { return !(std::fabs(Fz0p) >= 0.00001f); }
MODEL_INLINE bool NoNominalLoad(Float4 Fz0p) {
  return NoNominalLoad(Fz0p[0]) || NoNominalLoad(Fz0p[1]) || NoNominalLoad(Fz0p[2]) ||
         NoNominalLoad(Fz0p[3]);
}

// The lanes of the combined-slip models
// (the last two only in the 2006 form: the residual torque's shape and the
// plain angle alphaT).
enum {
  FX0,
  FY0,
  GX,
  GX0,
  GY,
  GY0,
  TRAIL,
  SVYK,
  MF52_LANES,
  RESIDUAL = MF52_LANES,
  ALPHA_T,
  PAC2006_LANES
};

// Where a lane has no nominal load RPacejkaQuad evaluates each wheel alone.
template <class F, int PER_ROW, class K, class T> MODEL_INLINE void EvalMF52(const K &k, T &t) {
  const F Fz = t.fzKN * 1000.0f, kappa = t.slipRatioPct * 0.01f;
  const F gamma = t.camberDeg * RAD, alpha = t.slipAngleDeg * RAD;
  const F Fz0p = k.fz0 * k.lfz0;
  if (NoNominalLoad(Fz0p)) {
    t.fx = t.fy = t.mz = t.longStiffness = t.corneringStiffness = t.peakFx = t.peakFy = 0.0f;
    return;
  }
  const F perFz0 = 1.0f / Fz0p, dfz = (Fz - Fz0p) * perFz0;
  F inputs[1] = {alpha}, sines[1], cosines[1];
  FastSinCos(inputs, sines, cosines);
  const F cosAlpha = cosines[0];
  MagicAngles<MF52_LANES, F, PER_ROW> m;

  // Pure longitudinal slip
  const F SHx = (k.phx1 + k.phx2 * dfz) * k.lhx;
  const F kappaX = kappa + SHx;
  const F gammaX = gamma * k.lgax;
  const F Cx = k.pcx1 * k.lcx;
  const F Dx = (k.pdx1 + k.pdx2 * dfz) * (1.0f - k.pdx3 * gammaX * gammaX) * k.lmux * Fz;
  const F Ex =
      Min((k.pex1 + k.pex2 * dfz + k.pex3 * dfz * dfz) * (1.0f - k.pex4 * Sgn(kappaX)) * k.lex,
          F(1.0f));
  const F Kx = Fz * (k.pkx1 + k.pkx2 * dfz) * Exp(k.pkx3 * dfz) * k.lkx;
  const F CDx = Cx * Dx;
  const F Bx = Kx / Select(Abs(CDx) >= 0.001f, CDx, CDx + 0.001f);
  const F SVx = Fz * (k.pvx1 + k.pvx2 * dfz) * k.lvx * k.lmux;
  m.Set(FX0, kappaX, Bx, Cx, Ex);

  // Pure side slip
  const F gammaY = gamma * k.lgay;
  const F Cy = k.pcy1 * k.lcy;
  const F Dy = (k.pdy1 + k.pdy2 * dfz) * (1.0f - k.pdy3 * gammaY * gammaY) * k.lmuy * Fz;
  const F Kya =
      k.pky1 * Fz0p * LoadSine(Fz, k.pky2 * Fz0p) * (1.0f - k.pky3 * Abs(gammaY)) * k.lfz0 * k.lky;
  const F CDy = Cy * Dy;
  const F By = Kya / Select(Abs(CDy) >= 0.001f, CDy, CDy + 0.001f);
  const F SHy = (k.phy1 + k.phy2 * dfz) * k.lhy + k.phy3 * gammaY;
  const F SVy = Fz * ((k.pvy1 + k.pvy2 * dfz) * k.lvy + (k.pvy3 + k.pvy4 * dfz) * gammaY) * k.lmuy;
  const F alphaY = alpha + SHy;
  const F Ey = Min(
      (k.pey1 + k.pey2 * dfz) * (1.0f - (k.pey3 + k.pey4 * gammaY) * Sgn(alphaY)) * k.ley, F(1.0f));
  m.Set(FY0, alphaY, By, Cy, Ey);

  // Aligning moment: trail and residual torque
  const F gammaZ = gamma * k.lgaz;
  const F SHt = k.qhz1 + k.qhz2 * dfz + (k.qhz3 + k.qhz4 * dfz) * gammaZ;
  const F alphaT = alpha + SHt;
  const F KyaP = Select(Abs(Kya) < 0.001f, 0.001f * Sgn(Kya), Kya);
  const F perKyaP = 1.0f / KyaP, lkyPerLmuy = k.lky / k.lmuy;
  const F alphaR = alpha + SHy + SVy * perKyaP;
  const F Bt = (k.qbz1 + k.qbz2 * dfz + k.qbz3 * dfz * dfz) *
               (1.0f + k.qbz4 * gammaZ + k.qbz5 * Abs(gammaY)) * lkyPerLmuy;
  const F Ct = k.qcz1;
  const F Dt = Fz * (k.qdz1 + k.qdz2 * dfz) * (1.0f + k.qdz3 * gammaZ + k.qdz4 * gammaZ * gammaZ) *
               (k.r0 * perFz0) * k.lt;
  const F Et =
      Min((k.qez1 + k.qez2 * dfz + k.qez3 * dfz * dfz) *
              (1.0f + (k.qez4 + k.qez5 * gammaZ) * TWO_OVER_PI * FastAtan(Bt * Ct * alphaT)),
          F(1.0f));
  const F Br = k.qbz9 * lkyPerLmuy + k.qbz10 * By * Cy;
  const F Dr = Fz * ((k.qdz6 + k.qdz7 * dfz) + (k.qdz8 + k.qdz9 * dfz) * gammaZ) * k.r0 * k.lmuy;
  const F k2 = (Kx * perKyaP) * (Kx * perKyaP) * kappa * kappa;
  const F alphaTeq = Sqrt(alphaT * alphaT + k2) * Sgn(alphaT);
  const F alphaReq = Sqrt(alphaR * alphaR + k2) * Sgn(alphaR);
  m.Set(TRAIL, alphaTeq, Bt, Ct, Et);

  // Combined slip
  const F Bxa = k.rbx1 * CosAtan(k.rbx2 * kappa) * k.lxal;
  const F Exa = k.rex1 + k.rex2 * dfz;
  m.Set(GX, alpha + k.rhx1, Bxa, k.rcx1, Exa);
  m.Set(GX0, k.rhx1, Bxa, k.rcx1, Exa);
  const F Byk = k.rby1 * CosAtan(k.rby2 * (alpha - k.rby3)) * k.lyka;
  const F SHyk = k.rhy1 + k.rhy2 * dfz, Eyk = k.rey1 + k.rey2 * dfz;
  m.Set(GY, kappa + SHyk, Byk, k.rcy1, Eyk);
  m.Set(GY0, SHyk, Byk, k.rcy1, Eyk);
  const F DVyk =
      (k.rvy1 + k.rvy2 * dfz + k.rvy3 * gamma) * CosAtan(k.rvy4 * alpha) * k.vykLoadFactor * t.fzKN;
  m.Set(SVYK, kappa, k.rvy6, k.rvy5, 0.0f);

  m.Compute();
  m.SinCos();
  const F SVyk = DVyk * m.Sine(SVYK) * k.lvyka;
  const F Fx0 = Dx * m.Sine(FX0) + SVx;
  const F Fy0 = Dy * m.Sine(FY0) + SVy;
  const F fx = CombinedWeight(m.Cosine(GX), m.Cosine(GX0)) * Fx0;
  const F Fy = CombinedWeight(m.Cosine(GY), m.Cosine(GY0)) * Fy0 + SVyk;

  const F trail = Dt * m.Cosine(TRAIL) * cosAlpha;
  const F Mzr = Dr * CosAtan(Br * alphaReq) * cosAlpha;
  const F s = k.r0 * (k.ssz1 + k.ssz2 * (Fy * perFz0) + (k.ssz3 + k.ssz4 * dfz) * gamma) * k.ls;
  const F Mz = -trail * (Fy - SVyk) + Mzr + s * fx;

  t.fx = fx;
  t.fy = -Fy;
  t.mz = -Mz;
  t.corneringStiffness = -By * Cy * Dy;
  t.longStiffness = Bx * Cx * Dx;
  t.peakFx = Dx + SVx;
  t.peakFy = Dy + SVy;
}

template <class F, int PER_ROW, class K, class T>
MODEL_INLINE void EvalPacejka2006(const K &k, T &t) {
  const F Fz = t.fzKN * 1000.0f, kappa = t.slipRatioPct * 0.01f;
  const F gamma = t.camberDeg * RAD, alpha = t.slipAngleDeg * RAD;
  const F Fz0p = k.fz0 * k.lfz0;
  if (NoNominalLoad(Fz0p)) {
    t.fx = t.fy = t.mz = t.longStiffness = t.corneringStiffness = 0.0f;
    return;
  }
  const F perFz0 = 1.0f / Fz0p, dfz = (Fz - Fz0p) * perFz0;
  F inputs[2] = {gamma, alpha}, sines[2], cosines[2];
  FastSinCos(inputs, sines, cosines);
  const F gs = sines[0], cosAlpha = cosines[1];
  MagicAngles<PAC2006_LANES, F, PER_ROW> m;

  // Pure longitudinal slip; the contact speed is taken as 0, so no SVx
  const F SHx = (k.phx1 + k.phx2 * dfz) * k.lhx;
  const F kappaX = kappa + SHx;
  const F Cx = k.pcx1 * k.lcx;
  const F Kx = Fz * (k.pkx1 + k.pkx2 * dfz) * Exp(k.pkx3 * dfz) * k.lkx;
  const F Dx = Fz * (k.pdx1 + k.pdx2 * dfz) * k.lmux * k.zeta1;
  const F Ex = (k.pex1 + k.pex2 * dfz + k.pex3 * dfz * dfz) * (1.0f - k.pex4 * Sgn(kappaX)) * k.lex;
  const F CDx = Cx * Dx;
  const F Bx = Kx / (CDx + Select(Abs(CDx) < 0.001f, F(0.1f), F(0.0f)));
  m.Set(FX0, kappaX, Bx, Cx, Ex);

  // Pure side slip
  const F Cy = k.pcy1 * k.lcy;
  const F Dy = (k.pdy1 + k.pdy2 * dfz) * (1.0f - k.pdy3 * gs * gs) * k.lmuy * Fz * k.zeta2;
  const F Kya =
      k.pky1 * Fz0p * LoadSine(Fz, k.pky2 * Fz0p) * k.lyka * (1.0f - k.pky3 * gs * gs) * k.zeta3;
  const F CDy = Cy * Dy;
  const F By = Kya / (CDy + Select(Abs(CDy) < 0.001f, F(0.001f), F(0.0f)));
  const F SHy = (k.phy1 + k.phy2 * dfz) * k.lhy + k.phy3 * gs * k.lky * k.zeta0 + k.zeta4 - 1.0f;
  const F SVy = Fz * (k.pvy1 + k.pvy2 * dfz) * k.lvy * k.lmuy * k.zeta2 +
                gs * Fz * (k.pvy3 + k.pvy4 * dfz) * k.lky * k.lmuy * k.zeta2;
  const F alphaY = alpha + SHy;
  const F Ey = (k.pey1 + k.pey2 * dfz) * (1.0f - (k.pey3 + k.pey4 * gs) * Sgn(alphaY)) * k.ley;
  m.Set(FY0, alphaY, By, Cy, Ey);

  // Aligning moment
  const F SHt = k.qhz1 + k.qhz2 * dfz + (k.qhz3 + k.qhz4 * dfz) * gs;
  const F alphaT = alpha + SHt;
  const F KyaP = Select(Kya >= 0.01f, Kya, F(0.01f));
  const F perKyaP = 1.0f / KyaP, lkyPerLmuy = k.lky / k.lmuy;
  const F alphaR = alpha + SHy + SVy * perKyaP;
  const F Bt = (k.qbz1 + k.qbz2 * dfz + k.qbz3 * dfz * dfz) *
               (1.0f + k.qbz5 * Abs(gs) + k.qbz6 * gs * gs) * (k.lyka / k.lmuy);
  const F Ct = k.qcz1;
  const F Dt = Fz * (k.r0 * perFz0) * (k.qdz1 + k.qdz2 * dfz) * k.lt *
               (1.0f + k.qdz3 * Abs(gs) + k.qdz4 * gs * gs) * k.zeta5;
  const F Et = (1.0f + (k.qez4 + k.qez5 * gs) * TWO_OVER_PI * FastAtan(Bt * Ct * alphaT)) *
               (k.qez1 + k.qez2 * dfz + k.qez3 * dfz * dfz);
  const F Br = (k.qbz9 * lkyPerLmuy + k.qbz10 * By * Cy) * k.zeta6;
  // Dr without its factor cos(alphaT), which comes from the lanes
  const F Dr =
      Fz * k.r0 *
      ((k.qdz6 + k.qdz7 * dfz) * k.lmr * k.zeta2 + (k.qdz8 + k.qdz9 * dfz) * gs * k.lky * k.zeta0);
  const F k2 = (Kx * perKyaP) * (Kx * perKyaP) * kappa * kappa;
  const F alphaTeq = Sqrt(alphaT * alphaT + k2) * Sgn(alphaT);
  const F alphaReq = Sqrt(alphaR * alphaR + k2) * Sgn(alphaR);
  m.Set(TRAIL, alphaTeq, Bt, Ct, Et);
  m.Set(RESIDUAL, alphaReq, Br, k.zeta7, 0.0f);

  // Combined slip
  const F Bxa = (k.rbx1 + k.rbx3 * gs * gs) * CosAtan(k.rbx2 * kappa) * k.lxal;
  const F Exa = k.rex1 + k.rex2 * dfz;
  m.Set(GX, alpha + k.rhx1, Bxa, k.rcx1, Exa);
  m.Set(GX0, k.rhx1, Bxa, k.rcx1, Exa);
  const F Byk = (k.rby1 + k.rby4 * gs * gs) * CosAtan(k.rby2 * (alpha - k.rby3)) * k.lyka;
  const F SHyk = k.rhy1 + k.rhy2 * dfz, Eyk = k.rey1 + k.rey2 * dfz;
  m.Set(GY, kappa + SHyk, Byk, k.rcy1, Eyk);
  m.Set(GY0, SHyk, Byk, k.rcy1, Eyk);
  const F DVyk = (k.rvy1 + k.rvy2 * dfz + k.rvy3 * gs) * CosAtan(k.rvy4 * alpha) * k.vykLoadFactor *
                 t.fzKN * k.zeta2;
  m.Set(SVYK, kappa, k.rvy6, k.rvy5, 0.0f);

  m.Compute();
  m.SetAngle(ALPHA_T, alphaT);
  m.SinCos();
  const F SVyk = DVyk * m.Sine(SVYK) * k.lvyka;
  const F Fx0 = Dx * m.Sine(FX0);
  const F Fy0 = Dy * m.Sine(FY0) + SVy;
  const F fx = CombinedWeight(m.Cosine(GX), m.Cosine(GX0)) * Fx0;
  const F Fy = CombinedWeight(m.Cosine(GY), m.Cosine(GY0)) * Fy0 + SVyk;

  const F trail = Dt * m.Cosine(TRAIL) * cosAlpha;
  const F Mzr = Dr * m.Cosine(ALPHA_T) * m.Cosine(RESIDUAL);
  const F s = k.r0 * (k.ssz1 + k.ssz2 * (Fy * perFz0) + (k.ssz3 + k.ssz4 * dfz) * gs) * k.ls;

  t.fx = fx;
  t.fy = -Fy;
  t.mz = Mzr - trail * (Fy - SVyk) + s * fx;
  t.corneringStiffness = -By * Cy * Dy;
  t.longStiffness = Bx * Cx * Dx;
}

} // namespace

// Each evaluation also built for AVX2 and for AVX-512 processors, chosen once
// at load: twice the lanes per instruction, and with AVX-512 twice the vector
// registers, so that fewer of one wheel's many live values wait in memory.
// Same results on every build (no fused multiply-adds in this file).
// Not under ThreadSanitizer: the chooser would run, instrumented, while the
// program is loaded, before the sanitizer's runtime has started.
#if defined(__SANITIZE_THREAD__)
#define WIDE_CLONES
#else
#define WIDE_CLONES __attribute__((target_clones("arch=x86-64-v4", "arch=x86-64-v3", "default")))
#endif

WIDE_CLONES void RPacejka::CalcPacejka89() { EvalPacejka89<float, 1>(*this, *this); }
WIDE_CLONES void RPacejka::CalcMF52() { EvalMF52<float, 1>(*this, *this); }
WIDE_CLONES void RPacejka::CalcPacejka2006() { EvalPacejka2006<float, 1>(*this, *this); }

// Four wheels: two angles per row (eight floats) where AVX2 has vectors that
// wide, one elsewhere, where wider rows would be taken apart value by value.
template <int PER_ROW>
MODEL_INLINE void EvaluateLanes(const RPacejkaLaneCoefficients &k, RPacejkaLanes &lanes) {
  switch (k.model) {
    case RPacejka::PACEJKA89:
      EvalPacejka89<Float4, PER_ROW>(k, lanes);
      break;
    case RPacejka::PACEJKA2006:
      EvalPacejka2006<Float4, PER_ROW>(k, lanes);
      break;
    default:
      EvalMF52<Float4, PER_ROW>(k, lanes);
      break;
  }
}
__attribute__((target("avx2"))) static void CalculateLanesAvx2(const RPacejkaLaneCoefficients &k,
                                                               RPacejkaLanes &lanes) {
  EvaluateLanes<2>(k, lanes);
}
static void CalculateLanesPlain(const RPacejkaLaneCoefficients &k, RPacejkaLanes &lanes) {
  EvaluateLanes<1>(k, lanes);
}

void CalculateLanes(const RPacejkaLaneCoefficients &k, RPacejkaLanes &lanes) {
  static const bool avx2 = [] {
    __builtin_cpu_init();
    return __builtin_cpu_supports("avx2") != 0;
  }();
  if (avx2) {
    CalculateLanesAvx2(k, lanes);
  } else {
    CalculateLanesPlain(k, lanes);
  }
}

// The dispatcher follows the evaluations and is not cloned itself: clang
// makes no function multi-versioned after its first use.
void RPacejka::Calculate() {
  switch (model) {
    case PACEJKA89:
      CalcPacejka89();
      break;
    case PACEJKA2006:
      CalcPacejka2006();
      break;
    default:
      CalcMF52();
      break;
  }
}
