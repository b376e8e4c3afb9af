// The tyre models' evaluation against a plain one: the same equations in
// double precision with the C library's trigonometry, no shared lanes, no
// approximations. Inputs cover the clamps (beyond every range end), loads
// from none to far past nominal, and every coefficient set of the tests.
#include "vaska/tyres/rpacejka.h"
#include "vendax/core/qinfo.h"
#include "vendax/core/tests/support.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <string>

namespace {

const std::string DATA = std::string(VELKOR_TEST_DIR) + "/data/";

// fx fy mz longStiffness corneringStiffness peakFx peakFy; NAN: not produced
struct Out {
  // The order must match got[] and names[] in the test, which are compared by index. The array
  // starts uninitialised, so a model function has to fill all seven entries.
  double v[7];
};

// Zero counts as positive. EquivalentSlip relies on this: a result of 0 would drop the slip
// ratio's share at slip angle 0.
double Sgn(double x) { return x < 0 ? -1.0 : 1.0; }

// Gives only the angle inside the outer function: forces take its sine, the slip weights and the
// pneumatic trail its cosine. E bends the curve: at E = 0 it is C * atan(Bx), at E = 1 it is C *
// atan(atan(Bx)).
double Mf(double x, double B, double C, double E) {
  const double bx = B * x;
  return C * std::atan(bx - E * (bx - std::atan(bx)));
}

// The combined-slip weight: cos of the shape at the slip over cos at the
// shift alone, 0 where the latter is flat 0.
double Weight(double u, double shift, double B, double C, double E) {
  // At u = 0 numerator and denominator are equal, so the weight is 1 and the pure-slip force
  // passes unchanged. The threshold keeps a shape whose cosine at the shift is almost 0 from
  // blowing up the quotient.
  const double g0 = std::cos(Mf(shift, B, C, E));
  return std::fabs(g0) > 0.00001 ? std::cos(Mf(u + shift, B, C, E)) / g0 : 0.0;
}

// A slip angle with the slip ratio in angle terms added, keeping its sign.
double EquivalentSlip(double alpha, double kappaAsAngle) {
  // For example alpha -0.03 with 0.04 gives -0.05, and alpha 0 with 0.04 gives +0.04. Because of
  // the squares the sign of kappaAsAngle has no effect.
  return std::sqrt(alpha * alpha + kappaAsAngle * kappaAsAngle) * Sgn(alpha);
}

// Rises from 0 at no load to 1 at fz = den and falls again beyond it: fz = 2 * den gives 0.8. A
// zero den returns 0 instead of dividing.
double LoadSine(double fz, double den) {
  return den == 0 ? 0.0 : std::sin(2 * std::atan(fz / den));
}

// Works in kN, percent and degrees, unlike the two Magic Formula functions, so the inputs must
// come from the conversions in Reference. C, D, B and Sv are reused for the longitudinal force,
// the lateral force and the aligning moment in turn, so each block must store its outputs before
// the next one overwrites them.
Out Pacejka89(const RPacejka &p, double Fz, double kappa, double alpha, double gamma) {
  Out o;
  const double ag = std::fabs(gamma);
  // B is a stiffness divided by C * D, so it keeps 99999 when either factor is near zero. At Fz =
  // 0, D is 0 and so is the sine term, whatever B is; only the shift Sv is left.
  double C = p.b0, D = Fz * (p.b1 * Fz + p.b2), B = 99999;
  if (std::fabs(C) >= 0.00001 && std::fabs(D) >= 0.00001)
    B = (p.b3 * Fz * Fz + p.b4 * Fz) * std::exp(-p.b5 * Fz) / (C * D);
  double Sv = p.b11 * Fz + p.b12;
  o.v[0] =
      D * std::sin(Mf(kappa + p.b9 * Fz + p.b10, B, C, p.b6 * Fz * Fz + p.b7 * Fz + p.b8)) + Sv;
  // Where B was computed, C * D cancels and this is B's numerator, the slope of the curve at its
  // origin. With the 99999 fallback it is simply the product.
  o.v[3] = C * B * D;
  o.v[5] = D + Sv;

  C = p.a0, D = Fz * (p.a1 * Fz + p.a2), B = 99999;
  // Stays NAN when the condition below fails, for example at zero load where D is 0. The
  // comparison then skips the cornering stiffness, since the model produces none for that input.
  o.v[4] = NAN;
  if (std::fabs(C) >= 0.00001 && std::fabs(D) >= 0.00001 && std::fabs(p.a4) >= 0.00001) {
    // Greatest at Fz = a4, where the sine is 1; camber of either sign scales it by 1 - a5 *
    // |gamma|.
    o.v[4] = p.a3 * std::sin(2 * std::atan(Fz / p.a4)) * (1 - p.a5 * ag);
    B = o.v[4] / (C * D);
  }
  Sv = p.a111 * Fz * Fz * gamma + p.a112 * Fz * gamma + p.a12 * Fz + p.a13;
  o.v[1] = D * std::sin(Mf(alpha + p.a8 * gamma + p.a9 * Fz + p.a10, B, C, p.a6 * Fz + p.a7)) + Sv;
  o.v[6] = D + Sv;

  C = p.c0, D = p.c1 * Fz * Fz + p.c2 * Fz, B = 99999;
  if (std::fabs(C) >= 0.00001 && std::fabs(D) >= 0.00001)
    B = (p.c3 * Fz * Fz + p.c4 * Fz) * (1 - p.c6 * ag) * std::exp(-p.c5 * Fz) / (C * D);
  const double E = (p.c7 * Fz * Fz + p.c8 * Fz + p.c9) * (1 - p.c10 * ag);
  Sv = (p.c14 * Fz * Fz + p.c15 * Fz) * gamma + p.c16 * Fz + p.c17;
  o.v[2] = D * std::sin(Mf(alpha + p.c11 * gamma + p.c12 * Fz + p.c13, B, C, E)) + Sv;
  return o;
}

// Works in N, slip ratio as a fraction and radians. The pure-slip forces Fx0 and Fy0 come first,
// then the trail and residual moment terms, then the combined-slip weights; the aligning moment
// comes last because it needs the combined fx and Fy.
Out MagicFormula52(const RPacejka &p, double Fz, double kappa, double alpha, double gamma) {
  const double Fz0p = double(p.fz0) * p.lfz0;
  // The negated comparison also catches a NaN nominal load. The outputs are zeros and not NAN, so
  // the tyre is still checked and must give zeros too.
  if (!(std::fabs(Fz0p) >= 0.00001)) return {{0, 0, 0, 0, 0, 0, 0}};
  // Load relative to nominal: with Fz0p = 4000, a load of 6000 gives 0.5 and no load gives -1.
  const double dfz = (Fz - Fz0p) / Fz0p;

  const double kx = kappa + (p.phx1 + p.phx2 * dfz) * p.lhx;
  const double gx = gamma * p.lgax;
  const double Cx = p.pcx1 * p.lcx;
  const double Dx = (p.pdx1 + p.pdx2 * dfz) * (1 - p.pdx3 * gx * gx) * p.lmux * Fz;
  // Capped at 1, as are Ey and Et below. The sign is that of the shifted slip kx, so the curve can
  // differ between its two sides.
  const double Ex =
      std::min((p.pex1 + p.pex2 * dfz + p.pex3 * dfz * dfz) * (1 - p.pex4 * Sgn(kx)) * p.lex, 1.0);
  const double Kx = Fz * (p.pkx1 + p.pkx2 * dfz) * std::exp(p.pkx3 * dfz) * p.lkx;
  // Below the threshold the product plus 0.001 lies between 0 and 0.002, so the divisor can't be
  // zero. At no load Kx is 0 as well and Bx becomes 0.
  const double Bx = std::fabs(Cx * Dx) >= 0.001 ? Kx / (Cx * Dx) : Kx / (Cx * Dx + 0.001);
  const double SVx = Fz * (p.pvx1 + p.pvx2 * dfz) * p.lvx * p.lmux;
  const double Fx0 = Dx * std::sin(Mf(kx, Bx, Cx, Ex)) + SVx;

  const double gy = gamma * p.lgay;
  const double Cy = p.pcy1 * p.lcy;
  const double Dy = (p.pdy1 + p.pdy2 * dfz) * (1 - p.pdy3 * gy * gy) * p.lmuy * Fz;
  const double Kya =
      p.pky1 * Fz0p * LoadSine(Fz, p.pky2 * Fz0p) * (1 - p.pky3 * std::fabs(gy)) * p.lfz0 * p.lky;
  const double By = std::fabs(Cy * Dy) >= 0.001 ? Kya / (Cy * Dy) : Kya / (Cy * Dy + 0.001);
  const double SHy = (p.phy1 + p.phy2 * dfz) * p.lhy + p.phy3 * gy;
  const double SVy = Fz * ((p.pvy1 + p.pvy2 * dfz) * p.lvy + (p.pvy3 + p.pvy4 * dfz) * gy) * p.lmuy;
  const double ay = alpha + SHy;
  const double Ey =
      std::min((p.pey1 + p.pey2 * dfz) * (1 - (p.pey3 + p.pey4 * gy) * Sgn(ay)) * p.ley, 1.0);
  const double Fy0 = Dy * std::sin(Mf(ay, By, Cy, Ey)) + SVy;

  const double gz = gamma * p.lgaz;
  const double at = alpha + p.qhz1 + p.qhz2 * dfz + (p.qhz3 + p.qhz4 * dfz) * gz;
  // Kya is a divisor here and in the equivalent slips, so its size is held to at least 0.001 with
  // its sign kept. A Kya of exactly 0 becomes +0.001.
  const double Kyap = std::fabs(Kya) >= 0.001 ? Kya : 0.001 * Sgn(Kya);
  const double ar = alpha + SHy + SVy / Kyap;
  const double Bt = (p.qbz1 + p.qbz2 * dfz + p.qbz3 * dfz * dfz) *
                    (1 + p.qbz4 * gz + p.qbz5 * std::fabs(gy)) * p.lky / p.lmuy;
  const double Ct = p.qcz1;
  const double Dt =
      Fz * (p.qdz1 + p.qdz2 * dfz) * (1 + p.qdz3 * gz + p.qdz4 * gz * gz) * (p.r0 / Fz0p) * p.lt;
  const double Et =
      std::min((p.qez1 + p.qez2 * dfz + p.qez3 * dfz * dfz) *
                   (1 + (p.qez4 + p.qez5 * gz) * (2 / M_PI) * std::atan(Bt * Ct * at)),
               1.0);
  const double Br = p.qbz9 * p.lky / p.lmuy + p.qbz10 * By * Cy;
  const double Dr = Fz * ((p.qdz6 + p.qdz7 * dfz) + (p.qdz8 + p.qdz9 * dfz) * gz) * p.r0 * p.lmuy;

  const double Bxa = p.rbx1 * std::cos(std::atan(p.rbx2 * kappa)) * p.lxal;
  // The weight for fx depends on the slip angle, and Gyk for the lateral force on the slip ratio:
  // each pure force is reduced by the other direction's slip.
  const double fx = Weight(alpha, p.rhx1, Bxa, p.rcx1, p.rex1 + p.rex2 * dfz) * Fx0;
  const double Byk = p.rby1 * std::cos(std::atan(p.rby2 * (alpha - p.rby3))) * p.lyka;
  const double Gyk = Weight(kappa, p.rhy1 + p.rhy2 * dfz, Byk, p.rcy1, p.rey1 + p.rey2 * dfz);
  const double DVyk = (p.rvy1 + p.rvy2 * dfz + p.rvy3 * gamma) *
                      std::cos(std::atan(p.rvy4 * alpha)) * p.vykLoadFactor * Fz * 0.001;
  // Lateral force caused by the slip ratio alone. It is added to Fy after weighting and taken out
  // again where Fy acts through the trail.
  const double SVyk = DVyk * std::sin(p.rvy5 * std::atan(p.rvy6 * kappa)) * p.lvyka;
  const double Fy = Gyk * Fy0 + SVyk;

  // The stiffness ratio turns the slip ratio into an angle of like effect, so driving or braking
  // moves the trail and the residual moment along their curves as cornering does.
  const double ateq = EquivalentSlip(at, Kx / Kyap * kappa),
               areq = EquivalentSlip(ar, Kx / Kyap * kappa);
  const double t = Dt * std::cos(Mf(ateq, Bt, Ct, Et)) * std::cos(alpha);
  const double Mzr = Dr * std::cos(std::atan(Br * areq)) * std::cos(alpha);
  // Lever arm through which fx adds to the aligning moment; it moves with the lateral force and
  // with camber.
  const double s = p.r0 * (p.ssz1 + p.ssz2 * (Fy / Fz0p) + (p.ssz3 + p.ssz4 * dfz) * gamma) * p.ls;
  const double Mz = -t * (Fy - SVyk) + Mzr + s * fx;
  // Fy, Mz and the cornering stiffness change sign on the way out, while the peaks do not. The
  // equations above use the unflipped values, so a sign must not be changed there alone.
  return {{fx, -Fy, -Mz, Bx * Cx * Dx, -By * Cy * Dy, Dx + SVx, Dy + SVy}};
}

// Follows the same path as MagicFormula52, but camber enters as its sine, the zeta factors scale
// many terms and the E factors have no cap at 1. It gives no peak forces, so those two entries are
// NAN and are skipped.
Out Pacejka2006(const RPacejka &p, double Fz, double kappa, double alpha, double gamma) {
  const double Fz0p = double(p.fz0) * p.lfz0;
  if (!(std::fabs(Fz0p) >= 0.00001)) return {{0, 0, 0, 0, 0, NAN, NAN}};
  const double dfz = (Fz - Fz0p) / Fz0p;
  const double gs = std::sin(gamma);

  const double kx = kappa + (p.phx1 + p.phx2 * dfz) * p.lhx;
  const double Cx = p.pcx1 * p.lcx;
  const double Kx = Fz * (p.pkx1 + p.pkx2 * dfz) * std::exp(p.pkx3 * dfz) * p.lkx;
  const double Dx = Fz * (p.pdx1 + p.pdx2 * dfz) * p.lmux * p.zeta1;
  const double Ex = (p.pex1 + p.pex2 * dfz + p.pex3 * dfz * dfz) * (1 - p.pex4 * Sgn(kx)) * p.lex;
  // The offset is added only for a product near zero; at no load this gives 0 / 0.1 = 0.
  const double Bx = Kx / (Cx * Dx + (std::fabs(Cx * Dx) < 0.001 ? 0.1 : 0.0));
  const double Fx0 = Dx * std::sin(Mf(kx, Bx, Cx, Ex));

  const double Cy = p.pcy1 * p.lcy;
  const double Dy = (p.pdy1 + p.pdy2 * dfz) * (1 - p.pdy3 * gs * gs) * p.lmuy * Fz * p.zeta2;
  const double Kya =
      p.pky1 * Fz0p * LoadSine(Fz, p.pky2 * Fz0p) * p.lyka * (1 - p.pky3 * gs * gs) * p.zeta3;
  const double By = Kya / (Cy * Dy + (std::fabs(Cy * Dy) < 0.001 ? 0.001 : 0.0));
  // zeta4 enters as a difference from 1, so its neutral value of 1 adds no shift.
  const double SHy = (p.phy1 + p.phy2 * dfz) * p.lhy + p.phy3 * gs * p.lky * p.zeta0 + p.zeta4 - 1;
  const double SVy = Fz * (p.pvy1 + p.pvy2 * dfz) * p.lvy * p.lmuy * p.zeta2 +
                     gs * Fz * (p.pvy3 + p.pvy4 * dfz) * p.lky * p.lmuy * p.zeta2;
  const double ay = alpha + SHy;
  const double Ey = (p.pey1 + p.pey2 * dfz) * (1 - (p.pey3 + p.pey4 * gs) * Sgn(ay)) * p.ley;
  const double Fy0 = Dy * std::sin(Mf(ay, By, Cy, Ey)) + SVy;

  const double at = alpha + p.qhz1 + p.qhz2 * dfz + (p.qhz3 + p.qhz4 * dfz) * gs;
  const double Kyap = Kya >= 0.01 ? Kya : 0.01;
  const double ar = alpha + SHy + SVy / Kyap;
  const double Bt = (p.qbz1 + p.qbz2 * dfz + p.qbz3 * dfz * dfz) *
                    (1 + p.qbz5 * std::fabs(gs) + p.qbz6 * gs * gs) * p.lyka / p.lmuy;
  const double Ct = p.qcz1;
  const double Dt = Fz * (p.r0 / Fz0p) * (p.qdz1 + p.qdz2 * dfz) * p.lt *
                    (1 + p.qdz3 * std::fabs(gs) + p.qdz4 * gs * gs) * p.zeta5;
  const double Et = (1 + (p.qez4 + p.qez5 * gs) * (2 / M_PI) * std::atan(Bt * Ct * at)) *
                    (p.qez1 + p.qez2 * dfz + p.qez3 * dfz * dfz);
  const double Br = (p.qbz9 * p.lky / p.lmuy + p.qbz10 * By * Cy) * p.zeta6;
  const double Dr =
      Fz * p.r0 *
      ((p.qdz6 + p.qdz7 * dfz) * p.lmr * p.zeta2 + (p.qdz8 + p.qdz9 * dfz) * gs * p.lky * p.zeta0) *
      std::cos(at);

  const double Bxa = (p.rbx1 + p.rbx3 * gs * gs) * std::cos(std::atan(p.rbx2 * kappa)) * p.lxal;
  const double fx = Weight(alpha, p.rhx1, Bxa, p.rcx1, p.rex1 + p.rex2 * dfz) * Fx0;
  const double Byk =
      (p.rby1 + p.rby4 * gs * gs) * std::cos(std::atan(p.rby2 * (alpha - p.rby3))) * p.lyka;
  const double Gyk = Weight(kappa, p.rhy1 + p.rhy2 * dfz, Byk, p.rcy1, p.rey1 + p.rey2 * dfz);
  const double DVyk = (p.rvy1 + p.rvy2 * dfz + p.rvy3 * gs) * std::cos(std::atan(p.rvy4 * alpha)) *
                      p.vykLoadFactor * Fz * 0.001 * p.zeta2;
  const double SVyk = DVyk * std::sin(p.rvy5 * std::atan(p.rvy6 * kappa)) * p.lvyka;
  const double Fy = Gyk * Fy0 + SVyk;

  const double ateq = EquivalentSlip(at, Kx / Kyap * kappa),
               areq = EquivalentSlip(ar, Kx / Kyap * kappa);
  const double t = Dt * std::cos(Mf(ateq, Bt, Ct, Et)) * std::cos(alpha);
  // Has no cos(alpha) factor, since Dr already carries cos(at).
  const double Mzr = Dr * std::cos(p.zeta7 * std::atan(Br * areq));
  const double s = p.r0 * (p.ssz1 + p.ssz2 * (Fy / Fz0p) + (p.ssz3 + p.ssz4 * dfz) * gs) * p.ls;
  // The moment keeps its sign here, while MagicFormula52 negates the same sum; Fy and the
  // cornering stiffness are negated in both.
  return {{fx, -Fy, Mzr - t * (Fy - SVyk) + s * fx, Bx * Cx * Dx, -By * Cy * Dy, NAN, NAN}};
}

float Clamp(float v, float lo, float hi) { return std::min(std::max(v, lo), hi); }

// The inputs as the setters take them (N, rad, fraction, rad).
Out Reference(const RPacejka &p, float fz, float alpha, float kappa, float gamma) {
  // Clamping comes before the unit conversion because the limits are in the setters' units: 12000
  // N with fz_max 8000 gives 8 kN.
  const float fzKN = Clamp(fz, p.fz_min, p.fz_max) * 0.001f;
  const float alphaDeg = Clamp(alpha, p.slipangle_min, p.slipangle_max) * 57.29578f;
  const float kappaPct = Clamp(kappa, p.slipratio_min, p.slipratio_max) * 100;
  const float gammaDeg = Clamp(gamma, p.camber_min, p.camber_max) * 57.29578f;
  if (p.GetModel() == RPacejka::PACEJKA89) return Pacejka89(p, fzKN, kappaPct, alphaDeg, gammaDeg);
  // Converted back in float, so the rounding of the trip through degrees is part of the input to
  // the double-precision equations.
  const double a = alphaDeg / 57.29578f, g = gammaDeg / 57.29578f;
  if (p.GetModel() == RPacejka::PACEJKA2006)
    return Pacejka2006(p, fzKN * 1000.0f, kappaPct * 0.01f, a, g);
  // Every model type other than the two tested above is evaluated as Magic Formula 5.2.
  return MagicFormula52(p, fzKN * 1000.0f, kappaPct * 0.01f, a, g);
}

std::unique_ptr<RPacejka> LoadSet(const std::string &name) {
  vtest::MessageCapture quiet;
  QInfo info((DATA + "pacejka_set_" + name + ".ini").c_str());
  auto p = std::make_unique<RPacejka>();
  p->Load(&info, "pacejka");
  // Written after Load, from the same set. A factor the set doesn't name becomes 1, which is
  // neutral in the equations above.
  float *zeta[] = {&p->zeta0, &p->zeta1, &p->zeta2, &p->zeta3, &p->zeta4,
                   &p->zeta5, &p->zeta6, &p->zeta7, &p->zeta8};
  for (int i = 0; i < 9; i++)
    *zeta[i] = info.GetFloat(("pacejka.zeta" + std::to_string(i)).c_str(), 1);
  return p;
}

} // namespace

// Runs 8 * 7 * 7 * 5 = 1960 input combinations for each of the five sets, once with the set's own
// limits and once with narrowed ones. One tyre object serves a whole grid, so an output an
// evaluation doesn't produce may still hold an earlier value; the NAN entries of the reference
// keep those out of the comparison.
TEST(RPacejkaReference, EvaluationMatchesThePlainEquationsIncludingClamps) {
  const float fzs[] = {-500, 0, 150, 900, 3000, 4000, 6500, 12000};
  const float alphas[] = {-1.2f, -0.25f, -0.03f, 0, 0.01f, 0.12f, 0.6f};
  const float kappas[] = {-1.5f, -0.4f, -0.02f, 0, 0.05f, 0.3f, 2};
  const float gammas[] = {-0.2f, -0.03f, 0, 0.02f, 0.1f};
  static const char *names[] = {"fx",     "fy",    "mz", "longStiffness", "corneringStiffness",
                                "peakFx", "peakFy"};
  for (const char *set : {"p89", "mf52", "mf52full", "pac2006", "pac2006full"})
    for (bool narrow : {false, true}) {
      std::unique_ptr<RPacejka> p = LoadSet(set);
      if (narrow) { // every input beyond one end of its range somewhere in the table
        p->fz_min = 200, p->fz_max = 8000;
        p->slipangle_min = -0.3f, p->slipangle_max = 0.2f;
        p->slipratio_min = -0.5f, p->slipratio_max = 1;
        p->camber_min = -0.05f, p->camber_max = 0.04f;
      }
      double worst = 0;
      for (float fz : fzs)
        for (float alpha : alphas)
          for (float kappa : kappas)
            for (float gamma : gammas) {
              p->SetCamber(gamma);
              p->SetSlipAngle(alpha);
              p->SetSlipRatio(kappa);
              p->SetNormalForce(fz);
              p->Calculate();
              // Takes the raw inputs and clamps them itself with the limits stored in p, so the
              // tyre's own clamping is checked too.
              const Out ref = Reference(*p, fz, alpha, kappa, gamma);
              const double got[7] = {p->GetFx(),
                                     p->GetFy(),
                                     p->GetMz(),
                                     p->GetLongitudinalStiffness(),
                                     p->GetCorneringStiffness(),
                                     p->GetPeakFx(),
                                     p->GetPeakFy()};
              // In kN and clamped like the input, so the tolerance follows the load the model
              // really used.
              const double load =
                  std::clamp(double(fz), double(p->fz_min), double(p->fz_max)) / 1000;
              for (int i = 0; i < 7; i++) {
                if (std::isnan(ref.v[i])) continue;
                // Ends the test at once; std::max(worst, err) would not carry a NaN into the
                // printed figure.
                ASSERT_FALSE(std::isnan(got[i])) << set << " " << names[i];
                // Single against double precision: relative, with a floor in
                // proportion to the load for values passing through zero.
                const double floor = (i < 3 ? 1e-4 : 1e-2) * std::max(load, 0.1);
                // An error of 1 is exactly the tolerance. For a force of 3000 N at 4000 N load it
                // is 0.09 + 0.0004 = 0.0904 N; the 0.1 minimum on the load keeps the divisor above
                // zero when both load and reference are 0.
                const double err =
                    std::fabs(got[i] - ref.v[i]) / (3e-5 * std::fabs(ref.v[i]) + floor);
                worst = std::max(worst, err);
                EXPECT_LE(err, 1.0) << set << (narrow ? " narrowed " : " ") << names[i] << " at Fz "
                                    << fz << " alpha " << alpha << " kappa " << kappa << " gamma "
                                    << gamma << ": " << got[i] << " vs " << ref.v[i];
              }
            }
      std::printf("%s%s: worst error %.3f of the tolerance\n", set, narrow ? " narrowed" : "",
                  worst);
    }
}
