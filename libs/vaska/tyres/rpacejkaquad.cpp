#include "vaska/tyres/rpacejkaquad.h"

#include <bit>
#include <cmath>
#include <cstdint>

namespace {

// The bits of a float: a copy differs from a coefficient when its bits do
// (a NaN, a negative zero).
uint32_t Bits(float x) { return std::bit_cast<uint32_t>(x); }

// Which evaluation a model type runs.
int Evaluation(int model) {
  return model == RPacejka::PACEJKA89 || model == RPacejka::PACEJKA2006 ? model
                                                                        : int(RPacejka::MF52);
}

} // namespace

void RPacejkaQuad::Calculate(RPacejka *const (&tyres)[4], unsigned lanes) {
  if (!IsCopied(tyres)) Copy(tyres);
  if (!sideBySide_) {
    for (int w = 0; w < 4; w++)
      if (lanes & (1u << w)) tyres[w]->Calculate();
    return;
  }
  for (int w = 0; w < 4; w++) {
#define RPACEJKA_GATHER(name) lanes_.name[w] = tyres[w]->name;
    RPACEJKA_INPUTS(RPACEJKA_GATHER)
    RPACEJKA_OUTPUTS(RPACEJKA_GATHER)
#undef RPACEJKA_GATHER
  }
  CalculateLanes(lanes_);
  for (int w = 0; w < 4; w++) {
    if (!(lanes & (1u << w))) continue;
#define RPACEJKA_SCATTER(name) tyres[w]->name = lanes_.name[w];
    RPACEJKA_OUTPUTS(RPACEJKA_SCATTER)
#undef RPACEJKA_SCATTER
  }
}

// The copy is the lanes' coefficients themselves, which the evaluation reads
// anyway: no second copy of the tyres to keep in the cache. Side by side,
// only the coefficients of the evaluation in use and the model type count: a
// change in the others can't change an output until the model type changes
// too.
bool RPacejkaQuad::IsCopied(RPacejka *const (&tyres)[4]) const {
  for (int w = 0; w < 4; w++) {
    const RPacejka &t = *tyres[w];
    if (&t != copied_[w] || t.model != copiedModel_[w]) return false;
    uint32_t changed = 0;
#define RPACEJKA_CHECK(name) changed |= Bits(t.name) ^ Bits(lanes_.name[w]);
    if (check_ & CHECK_CLASSIC) {
      RPACEJKA_CLASSIC(RPACEJKA_CHECK)
    }
    if (check_ & CHECK_MAGIC) {
      RPACEJKA_MAGIC(RPACEJKA_CHECK)
    }
#undef RPACEJKA_CHECK
    if (changed) return false;
  }
  return true;
}

void RPacejkaQuad::Copy(RPacejka *const (&tyres)[4]) {
  sideBySide_ = true;
  for (int w = 0; w < 4; w++) {
    const RPacejka &t = *tyres[w];
    copied_[w] = &t;
    copiedModel_[w] = t.model;
#define RPACEJKA_COPY(name) lanes_.name[w] = t.name;
    RPACEJKA_COEFFICIENTS(RPACEJKA_COPY)
#undef RPACEJKA_COPY
    const int evaluation = Evaluation(t.model);
    if (evaluation != Evaluation(tyres[0]->model)) sideBySide_ = false;
    if (evaluation != RPacejka::PACEJKA89 && !(std::fabs(t.fz0 * t.lfz0) >= 0.00001f))
      sideBySide_ = false;
  }
  lanes_.model = Evaluation(tyres[0]->model);
  check_ = CHECK_CLASSIC | CHECK_MAGIC;
  if (sideBySide_) check_ = lanes_.model == RPacejka::PACEJKA89 ? CHECK_CLASSIC : CHECK_MAGIC;
}
