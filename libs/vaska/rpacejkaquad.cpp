/*
 * Evaluates four tyres together in shared lanes when their models and loads allow it, and one
 * after another otherwise. Each Calculate first compares the tyres with the last copy of their
 * coefficients and copies again only after a difference. That copy also decides which of the two
 * ways runs until the next one. Inputs and outputs move on every side-by-side pass.
 */
#include "vaska/rpacejkaquad.h"

#include <cmath>
#include <cstring>
#include <type_traits>

namespace {

// The copy check compares one block of bytes; every coefficient the
// evaluations read must lie in it.
static_assert(std::is_standard_layout_v<RPacejka>);
#define RPACEJKA_IN_BLOCK(name)                                                                      \
  static_assert(offsetof(RPacejka, name) >= offsetof(RPacejka, a0) &&                                 \
                offsetof(RPacejka, name) < offsetof(RPacejka, model));
RPACEJKA_COEFFICIENTS(RPACEJKA_IN_BLOCK)
#undef RPACEJKA_IN_BLOCK

const unsigned char *Block(const RPacejka *tyre, size_t first) {
  return reinterpret_cast<const unsigned char *>(tyre) + first;
}

// Which evaluation a model type runs.
int Evaluation(int model) {
  // Tyres whose model numbers differ can still share the lanes when both fall back to MF52.
  return model == RPacejka::PACEJKA89 || model == RPacejka::PACEJKA2006 ? model : int(RPacejka::MF52);
}

} // namespace

void RPacejkaQuad::Calculate(RPacejka *const (&tyres)[4]) {
  if (!IsCopied(tyres)) Copy(tyres);
  if (!sideBySide_) {
    for (int w = 0; w < 4; w++) tyres[w]->Calculate();
    return;
  }
  for (int w = 0; w < 4; w++) {
// Outputs are loaded too, so one that the lanes leave alone goes back to its tyre unchanged.
#define RPACEJKA_GATHER(name) lanes_.name[w] = tyres[w]->name;
    RPACEJKA_INPUTS(RPACEJKA_GATHER)
    RPACEJKA_OUTPUTS(RPACEJKA_GATHER)
#undef RPACEJKA_GATHER
  }
  CalculateLanes(lanes_);
  for (int w = 0; w < 4; w++) {
#define RPACEJKA_SCATTER(name) tyres[w]->name = lanes_.name[w];
    RPACEJKA_OUTPUTS(RPACEJKA_SCATTER)
#undef RPACEJKA_SCATTER
  }
}

// Comparing bytes rather than floats lets an unchanged NaN count as unchanged.
bool RPacejkaQuad::IsCopied(RPacejka *const (&tyres)[4]) const {
  for (int w = 0; w < 4; w++)
    if (tyres[w] != copied_[w] || std::memcmp(Block(tyres[w], FIRST), coefficients_[w], BYTES) != 0) return false;
  return true;
}

void RPacejkaQuad::Copy(RPacejka *const (&tyres)[4]) {
  sideBySide_ = true;
  for (int w = 0; w < 4; w++) {
    const RPacejka &t = *tyres[w];
    copied_[w] = &t;
    std::memcpy(coefficients_[w], Block(&t, FIRST), BYTES);
#define RPACEJKA_COPY(name) lanes_.name[w] = t.name;
    RPACEJKA_COEFFICIENTS(RPACEJKA_COPY)
#undef RPACEJKA_COPY
    const int evaluation = Evaluation(t.model);
    if (evaluation != Evaluation(tyres[0]->model)) sideBySide_ = false;
    // A product near zero sends all four tyres to their own Calculate; the negated >= makes NaN do
    // the same.
    if (evaluation != RPacejka::PACEJKA89 && !(std::fabs(t.fz0 * t.lfz0) >= 0.00001f)) sideBySide_ = false;
  }
  lanes_.model = Evaluation(tyres[0]->model);
}
