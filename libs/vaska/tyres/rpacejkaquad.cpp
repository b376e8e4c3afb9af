#include "vaska/tyres/rpacejkaquad.h"

#include <cmath>
#include <cstring>
#include <type_traits>

namespace {

// The copy check compares blocks of bytes: Pacejka 89's coefficients from a0
// up to lfz0, the other models' from lfz0 up to the model type. Every
// coefficient an evaluation reads must lie in its block.
static_assert(std::is_standard_layout_v<RPacejka>);
#define RPACEJKA_CLASSIC_BLOCK(name)                                                               \
  static_assert(offsetof(RPacejka, name) >= offsetof(RPacejka, a0) &&                              \
                offsetof(RPacejka, name) < offsetof(RPacejka, lfz0));
#define RPACEJKA_MAGIC_BLOCK(name)                                                                 \
  static_assert(offsetof(RPacejka, name) >= offsetof(RPacejka, lfz0) &&                            \
                offsetof(RPacejka, name) < offsetof(RPacejka, model));
RPACEJKA_CLASSIC(RPACEJKA_CLASSIC_BLOCK)
RPACEJKA_MAGIC(RPACEJKA_MAGIC_BLOCK)
#undef RPACEJKA_CLASSIC_BLOCK
#undef RPACEJKA_MAGIC_BLOCK
constexpr size_t MAGIC_START =
    offsetof(RPacejka, lfz0) - offsetof(RPacejka, a0); // within the whole block

const unsigned char *Block(const RPacejka *tyre, size_t first) {
  return reinterpret_cast<const unsigned char *>(tyre) + first;
}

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

// Side by side, only the block of the evaluation in use and the model type
// count: a change in the other block can't change an output until the model
// type changes too.
bool RPacejkaQuad::IsCopied(RPacejka *const (&tyres)[4]) const {
  for (int w = 0; w < 4; w++) {
    if (tyres[w] != copied_[w] || tyres[w]->model != copiedModel_[w]) return false;
    if (std::memcmp(Block(tyres[w], FIRST + checkFrom_), coefficients_[w] + checkFrom_,
                    checkBytes_) != 0)
      return false;
  }
  return true;
}

void RPacejkaQuad::Copy(RPacejka *const (&tyres)[4]) {
  sideBySide_ = true;
  for (int w = 0; w < 4; w++) {
    const RPacejka &t = *tyres[w];
    copied_[w] = &t;
    copiedModel_[w] = t.model;
    std::memcpy(coefficients_[w], Block(&t, FIRST), BYTES);
#define RPACEJKA_COPY(name) lanes_.name[w] = t.name;
    RPACEJKA_COEFFICIENTS(RPACEJKA_COPY)
#undef RPACEJKA_COPY
    const int evaluation = Evaluation(t.model);
    if (evaluation != Evaluation(tyres[0]->model)) sideBySide_ = false;
    if (evaluation != RPacejka::PACEJKA89 && !(std::fabs(t.fz0 * t.lfz0) >= 0.00001f))
      sideBySide_ = false;
  }
  lanes_.model = Evaluation(tyres[0]->model);
  checkFrom_ = 0;
  checkBytes_ = BYTES;
  if (sideBySide_) {
    const bool classic = lanes_.model == RPacejka::PACEJKA89;
    checkFrom_ = classic ? 0 : MAGIC_START;
    checkBytes_ = classic ? MAGIC_START : BYTES - MAGIC_START;
  }
}
