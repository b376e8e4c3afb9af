// The evaluation of the tyre models. Single precision throughout; no
// allocation, no messages. Degenerate coefficient sets are guarded where a
// division would otherwise give infinities or NaN.
//
// Each model is written once, over the number type F and the holder T of
// coefficients, inputs and outputs: a float and the RPacejka itself for one
// wheel, or Float4 and RPacejkaLanes for four wheels side by side. Guards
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

template <class F, int PER_ROW, class T> MODEL_INLINE void EvalPacejka89(T &t) {
  const F Fz = t.fzKN, kappa = t.slipRatioPct, alpha = t.slipAngleDeg, gamma = t.camberDeg;
  const F absGamma = Abs(gamma);
  MagicAngles<4, F, PER_ROW> m; // fx, fy, mz

  const F Cx = t.b0;
  const F Dx = Fz * (t.b1 * Fz + t.b2);
  const F Bx = Select(Either(Abs(Cx) < 0.00001f, Abs(Dx) < 0.00001f), F(99999.0f),
                      (t.b3 * Fz * Fz + t.b4 * Fz) * Exp(-t.b5 * Fz) / (Cx * Dx));
  const F SVx = t.b11 * Fz + t.b12;
  m.Set(0, kappa + t.b9 * Fz + t.b10, Bx, Cx, t.b6 * Fz * Fz + t.b7 * Fz + t.b8);

  const F Cy = t.a0;
  const F Dy = Fz * (t.a1 * Fz + t.a2);
  // A degenerate set keeps the last cornering stiffness.
  const auto lateral = Both(Both(Abs(Cy) >= 0.00001f, Abs(Dy) >= 0.00001f), Abs(t.a4) >= 0.00001f);
  const F cornering = t.a3 * LoadSine(Fz, t.a4) * (1.0f - t.a5 * absGamma);
  t.corneringStiffness = Select(lateral, cornering, t.corneringStiffness);
  const F By = Select(lateral, cornering / (Cy * Dy), F(99999.0f));
  const F SVy = t.a111 * Fz * Fz * gamma + t.a112 * Fz * gamma + t.a12 * Fz + t.a13;
  m.Set(1, alpha + t.a8 * gamma + t.a9 * Fz + t.a10, By, Cy, t.a6 * Fz + t.a7);

  const F Cz = t.c0;
  const F Dz = t.c1 * Fz * Fz + t.c2 * Fz;
  const F Bz =
      Select(Either(Abs(Cz) < 0.00001f, Abs(Dz) < 0.00001f), F(99999.0f),
             (t.c3 * Fz * Fz + t.c4 * Fz) * (1.0f - t.c6 * absGamma) * Exp(-t.c5 * Fz) / (Cz * Dz));
  const F SVz = (t.c14 * Fz * Fz + t.c15 * Fz) * gamma + t.c16 * Fz + t.c17;
  m.Set(2, alpha + t.c11 * gamma + t.c12 * Fz + t.c13, Bz, Cz,
        (t.c7 * Fz * Fz + t.c8 * Fz + t.c9) * (1.0f - t.c10 * absGamma));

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
template <class F, int PER_ROW, class T> MODEL_INLINE void EvalMF52(T &t) {
  const F Fz = t.fzKN * 1000.0f, kappa = t.slipRatioPct * 0.01f;
  const F gamma = t.camberDeg * RAD, alpha = t.slipAngleDeg * RAD;
  const F Fz0p = t.fz0 * t.lfz0;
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
  const F SHx = (t.phx1 + t.phx2 * dfz) * t.lhx;
  const F kappaX = kappa + SHx;
  const F gammaX = gamma * t.lgax;
  const F Cx = t.pcx1 * t.lcx;
  const F Dx = (t.pdx1 + t.pdx2 * dfz) * (1.0f - t.pdx3 * gammaX * gammaX) * t.lmux * Fz;
  const F Ex =
      Min((t.pex1 + t.pex2 * dfz + t.pex3 * dfz * dfz) * (1.0f - t.pex4 * Sgn(kappaX)) * t.lex,
          F(1.0f));
  const F Kx = Fz * (t.pkx1 + t.pkx2 * dfz) * Exp(t.pkx3 * dfz) * t.lkx;
  const F CDx = Cx * Dx;
  const F Bx = Kx / Select(Abs(CDx) >= 0.001f, CDx, CDx + 0.001f);
  const F SVx = Fz * (t.pvx1 + t.pvx2 * dfz) * t.lvx * t.lmux;
  m.Set(FX0, kappaX, Bx, Cx, Ex);

  // Pure side slip
  const F gammaY = gamma * t.lgay;
  const F Cy = t.pcy1 * t.lcy;
  const F Dy = (t.pdy1 + t.pdy2 * dfz) * (1.0f - t.pdy3 * gammaY * gammaY) * t.lmuy * Fz;
  const F Kya =
      t.pky1 * Fz0p * LoadSine(Fz, t.pky2 * Fz0p) * (1.0f - t.pky3 * Abs(gammaY)) * t.lfz0 * t.lky;
  const F CDy = Cy * Dy;
  const F By = Kya / Select(Abs(CDy) >= 0.001f, CDy, CDy + 0.001f);
  const F SHy = (t.phy1 + t.phy2 * dfz) * t.lhy + t.phy3 * gammaY;
  const F SVy = Fz * ((t.pvy1 + t.pvy2 * dfz) * t.lvy + (t.pvy3 + t.pvy4 * dfz) * gammaY) * t.lmuy;
  const F alphaY = alpha + SHy;
  const F Ey = Min(
      (t.pey1 + t.pey2 * dfz) * (1.0f - (t.pey3 + t.pey4 * gammaY) * Sgn(alphaY)) * t.ley, F(1.0f));
  m.Set(FY0, alphaY, By, Cy, Ey);

  // Aligning moment: trail and residual torque
  const F gammaZ = gamma * t.lgaz;
  const F SHt = t.qhz1 + t.qhz2 * dfz + (t.qhz3 + t.qhz4 * dfz) * gammaZ;
  const F alphaT = alpha + SHt;
  const F KyaP = Select(Abs(Kya) < 0.001f, 0.001f * Sgn(Kya), Kya);
  const F perKyaP = 1.0f / KyaP, lkyPerLmuy = t.lky / t.lmuy;
  const F alphaR = alpha + SHy + SVy * perKyaP;
  const F Bt = (t.qbz1 + t.qbz2 * dfz + t.qbz3 * dfz * dfz) *
               (1.0f + t.qbz4 * gammaZ + t.qbz5 * Abs(gammaY)) * lkyPerLmuy;
  const F Ct = t.qcz1;
  const F Dt = Fz * (t.qdz1 + t.qdz2 * dfz) * (1.0f + t.qdz3 * gammaZ + t.qdz4 * gammaZ * gammaZ) *
               (t.r0 * perFz0) * t.lt;
  const F Et =
      Min((t.qez1 + t.qez2 * dfz + t.qez3 * dfz * dfz) *
              (1.0f + (t.qez4 + t.qez5 * gammaZ) * TWO_OVER_PI * FastAtan(Bt * Ct * alphaT)),
          F(1.0f));
  const F Br = t.qbz9 * lkyPerLmuy + t.qbz10 * By * Cy;
  const F Dr = Fz * ((t.qdz6 + t.qdz7 * dfz) + (t.qdz8 + t.qdz9 * dfz) * gammaZ) * t.r0 * t.lmuy;
  const F k2 = (Kx * perKyaP) * (Kx * perKyaP) * kappa * kappa;
  const F alphaTeq = Sqrt(alphaT * alphaT + k2) * Sgn(alphaT);
  const F alphaReq = Sqrt(alphaR * alphaR + k2) * Sgn(alphaR);
  m.Set(TRAIL, alphaTeq, Bt, Ct, Et);

  // Combined slip
  const F Bxa = t.rbx1 * CosAtan(t.rbx2 * kappa) * t.lxal;
  const F Exa = t.rex1 + t.rex2 * dfz;
  m.Set(GX, alpha + t.rhx1, Bxa, t.rcx1, Exa);
  m.Set(GX0, t.rhx1, Bxa, t.rcx1, Exa);
  const F Byk = t.rby1 * CosAtan(t.rby2 * (alpha - t.rby3)) * t.lyka;
  const F SHyk = t.rhy1 + t.rhy2 * dfz, Eyk = t.rey1 + t.rey2 * dfz;
  m.Set(GY, kappa + SHyk, Byk, t.rcy1, Eyk);
  m.Set(GY0, SHyk, Byk, t.rcy1, Eyk);
  const F DVyk =
      (t.rvy1 + t.rvy2 * dfz + t.rvy3 * gamma) * CosAtan(t.rvy4 * alpha) * t.vykLoadFactor * t.fzKN;
  m.Set(SVYK, kappa, t.rvy6, t.rvy5, 0.0f);

  m.Compute();
  m.SinCos();
  const F SVyk = DVyk * m.Sine(SVYK) * t.lvyka;
  const F Fx0 = Dx * m.Sine(FX0) + SVx;
  const F Fy0 = Dy * m.Sine(FY0) + SVy;
  const F fx = CombinedWeight(m.Cosine(GX), m.Cosine(GX0)) * Fx0;
  const F Fy = CombinedWeight(m.Cosine(GY), m.Cosine(GY0)) * Fy0 + SVyk;

  const F trail = Dt * m.Cosine(TRAIL) * cosAlpha;
  const F Mzr = Dr * CosAtan(Br * alphaReq) * cosAlpha;
  const F s = t.r0 * (t.ssz1 + t.ssz2 * (Fy * perFz0) + (t.ssz3 + t.ssz4 * dfz) * gamma) * t.ls;
  const F Mz = -trail * (Fy - SVyk) + Mzr + s * fx;

  t.fx = fx;
  t.fy = -Fy;
  t.mz = -Mz;
  t.corneringStiffness = -By * Cy * Dy;
  t.longStiffness = Bx * Cx * Dx;
  t.peakFx = Dx + SVx;
  t.peakFy = Dy + SVy;
}

template <class F, int PER_ROW, class T> MODEL_INLINE void EvalPacejka2006(T &t) {
  const F Fz = t.fzKN * 1000.0f, kappa = t.slipRatioPct * 0.01f;
  const F gamma = t.camberDeg * RAD, alpha = t.slipAngleDeg * RAD;
  const F Fz0p = t.fz0 * t.lfz0;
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
  const F SHx = (t.phx1 + t.phx2 * dfz) * t.lhx;
  const F kappaX = kappa + SHx;
  const F Cx = t.pcx1 * t.lcx;
  const F Kx = Fz * (t.pkx1 + t.pkx2 * dfz) * Exp(t.pkx3 * dfz) * t.lkx;
  const F Dx = Fz * (t.pdx1 + t.pdx2 * dfz) * t.lmux * t.zeta1;
  const F Ex = (t.pex1 + t.pex2 * dfz + t.pex3 * dfz * dfz) * (1.0f - t.pex4 * Sgn(kappaX)) * t.lex;
  const F CDx = Cx * Dx;
  const F Bx = Kx / (CDx + Select(Abs(CDx) < 0.001f, F(0.1f), F(0.0f)));
  m.Set(FX0, kappaX, Bx, Cx, Ex);

  // Pure side slip
  const F Cy = t.pcy1 * t.lcy;
  const F Dy = (t.pdy1 + t.pdy2 * dfz) * (1.0f - t.pdy3 * gs * gs) * t.lmuy * Fz * t.zeta2;
  const F Kya =
      t.pky1 * Fz0p * LoadSine(Fz, t.pky2 * Fz0p) * t.lyka * (1.0f - t.pky3 * gs * gs) * t.zeta3;
  const F CDy = Cy * Dy;
  const F By = Kya / (CDy + Select(Abs(CDy) < 0.001f, F(0.001f), F(0.0f)));
  const F SHy = (t.phy1 + t.phy2 * dfz) * t.lhy + t.phy3 * gs * t.lky * t.zeta0 + t.zeta4 - 1.0f;
  const F SVy = Fz * (t.pvy1 + t.pvy2 * dfz) * t.lvy * t.lmuy * t.zeta2 +
                gs * Fz * (t.pvy3 + t.pvy4 * dfz) * t.lky * t.lmuy * t.zeta2;
  const F alphaY = alpha + SHy;
  const F Ey = (t.pey1 + t.pey2 * dfz) * (1.0f - (t.pey3 + t.pey4 * gs) * Sgn(alphaY)) * t.ley;
  m.Set(FY0, alphaY, By, Cy, Ey);

  // Aligning moment
  const F SHt = t.qhz1 + t.qhz2 * dfz + (t.qhz3 + t.qhz4 * dfz) * gs;
  const F alphaT = alpha + SHt;
  const F KyaP = Select(Kya >= 0.01f, Kya, F(0.01f));
  const F perKyaP = 1.0f / KyaP, lkyPerLmuy = t.lky / t.lmuy;
  const F alphaR = alpha + SHy + SVy * perKyaP;
  const F Bt = (t.qbz1 + t.qbz2 * dfz + t.qbz3 * dfz * dfz) *
               (1.0f + t.qbz5 * Abs(gs) + t.qbz6 * gs * gs) * (t.lyka / t.lmuy);
  const F Ct = t.qcz1;
  const F Dt = Fz * (t.r0 * perFz0) * (t.qdz1 + t.qdz2 * dfz) * t.lt *
               (1.0f + t.qdz3 * Abs(gs) + t.qdz4 * gs * gs) * t.zeta5;
  const F Et = (1.0f + (t.qez4 + t.qez5 * gs) * TWO_OVER_PI * FastAtan(Bt * Ct * alphaT)) *
               (t.qez1 + t.qez2 * dfz + t.qez3 * dfz * dfz);
  const F Br = (t.qbz9 * lkyPerLmuy + t.qbz10 * By * Cy) * t.zeta6;
  // Dr without its factor cos(alphaT), which comes from the lanes
  const F Dr =
      Fz * t.r0 *
      ((t.qdz6 + t.qdz7 * dfz) * t.lmr * t.zeta2 + (t.qdz8 + t.qdz9 * dfz) * gs * t.lky * t.zeta0);
  const F k2 = (Kx * perKyaP) * (Kx * perKyaP) * kappa * kappa;
  const F alphaTeq = Sqrt(alphaT * alphaT + k2) * Sgn(alphaT);
  const F alphaReq = Sqrt(alphaR * alphaR + k2) * Sgn(alphaR);
  m.Set(TRAIL, alphaTeq, Bt, Ct, Et);
  m.Set(RESIDUAL, alphaReq, Br, t.zeta7, 0.0f);

  // Combined slip
  const F Bxa = (t.rbx1 + t.rbx3 * gs * gs) * CosAtan(t.rbx2 * kappa) * t.lxal;
  const F Exa = t.rex1 + t.rex2 * dfz;
  m.Set(GX, alpha + t.rhx1, Bxa, t.rcx1, Exa);
  m.Set(GX0, t.rhx1, Bxa, t.rcx1, Exa);
  const F Byk = (t.rby1 + t.rby4 * gs * gs) * CosAtan(t.rby2 * (alpha - t.rby3)) * t.lyka;
  const F SHyk = t.rhy1 + t.rhy2 * dfz, Eyk = t.rey1 + t.rey2 * dfz;
  m.Set(GY, kappa + SHyk, Byk, t.rcy1, Eyk);
  m.Set(GY0, SHyk, Byk, t.rcy1, Eyk);
  const F DVyk = (t.rvy1 + t.rvy2 * dfz + t.rvy3 * gs) * CosAtan(t.rvy4 * alpha) * t.vykLoadFactor *
                 t.fzKN * t.zeta2;
  m.Set(SVYK, kappa, t.rvy6, t.rvy5, 0.0f);

  m.Compute();
  m.SetAngle(ALPHA_T, alphaT);
  m.SinCos();
  const F SVyk = DVyk * m.Sine(SVYK) * t.lvyka;
  const F Fx0 = Dx * m.Sine(FX0);
  const F Fy0 = Dy * m.Sine(FY0) + SVy;
  const F fx = CombinedWeight(m.Cosine(GX), m.Cosine(GX0)) * Fx0;
  const F Fy = CombinedWeight(m.Cosine(GY), m.Cosine(GY0)) * Fy0 + SVyk;

  const F trail = Dt * m.Cosine(TRAIL) * cosAlpha;
  const F Mzr = Dr * m.Cosine(ALPHA_T) * m.Cosine(RESIDUAL);
  const F s = t.r0 * (t.ssz1 + t.ssz2 * (Fy * perFz0) + (t.ssz3 + t.ssz4 * dfz) * gs) * t.ls;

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

WIDE_CLONES void RPacejka::CalcPacejka89() { EvalPacejka89<float, 1>(*this); }
WIDE_CLONES void RPacejka::CalcMF52() { EvalMF52<float, 1>(*this); }
WIDE_CLONES void RPacejka::CalcPacejka2006() { EvalPacejka2006<float, 1>(*this); }

// Four wheels: two angles per row (eight floats) where AVX2 has vectors that
// wide, one elsewhere, where wider rows would be taken apart value by value.
template <int PER_ROW> MODEL_INLINE void EvaluateLanes(RPacejkaLanes &lanes) {
  switch (lanes.model) {
    case RPacejka::PACEJKA89:
      EvalPacejka89<Float4, PER_ROW>(lanes);
      break;
    case RPacejka::PACEJKA2006:
      EvalPacejka2006<Float4, PER_ROW>(lanes);
      break;
    default:
      EvalMF52<Float4, PER_ROW>(lanes);
      break;
  }
}
__attribute__((target("avx2"))) static void CalculateLanesAvx2(RPacejkaLanes &lanes) {
  EvaluateLanes<2>(lanes);
}
static void CalculateLanesPlain(RPacejkaLanes &lanes) { EvaluateLanes<1>(lanes); }

void CalculateLanes(RPacejkaLanes &lanes) {
  static const bool avx2 = [] {
    __builtin_cpu_init();
    return __builtin_cpu_supports("avx2") != 0;
  }();
  if (avx2) {
    CalculateLanesAvx2(lanes);
  } else {
    CalculateLanesPlain(lanes);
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
