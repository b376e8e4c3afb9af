#include "vaska/tyres/rpacejkaquad.h"

#include <bit>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <mutex>
#include <vector>

namespace {

// Bit for bit, as the copy was taken: a NaN equals itself, -0 differs from 0.
uint32_t Bits(float x) { return std::bit_cast<uint32_t>(x); }
typedef uint32_t Bits4 __attribute__((vector_size(16)));

// Which evaluation a model type runs.
int Evaluation(int model) {
  return model == RPacejka::PACEJKA89 || model == RPacejka::PACEJKA2006 ? model
                                                                        : int(RPacejka::MF52);
}

// The lanes every quad shares, one for each set of coefficients still in use
// somewhere: made and looked up under the lock, outside every step.
std::shared_ptr<const RPacejkaLaneCoefficients> SharedLanes(const RPacejkaLaneCoefficients &k) {
  // Up to the model type: the padding after it is no coefficient.
  constexpr size_t BYTES = offsetof(RPacejkaLaneCoefficients, model) + sizeof k.model;
  static std::mutex lock;
  static std::vector<std::weak_ptr<const RPacejkaLaneCoefficients>> made;
  const std::lock_guard<std::mutex> hold(lock);
  std::erase_if(made, [](const auto &w) { return w.expired(); });
  for (const auto &w : made)
    if (auto shared = w.lock(); shared && std::memcmp(shared.get(), &k, BYTES) == 0) return shared;
  auto shared = std::make_shared<const RPacejkaLaneCoefficients>(k);
  made.push_back(shared);
  return shared;
}

} // namespace

void RPacejkaQuad::Share(RPacejka *const (&tyres)[4]) {
  if (!IsCopied(tyres)) Copy(tyres);
  kept_.reset();
  if (sideBySide_ && !shared_) shared_ = SharedLanes(own_);
}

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
  CalculateLanes(GetCoefficients(), lanes_);
  for (int w = 0; w < 4; w++) {
    if (!(lanes & (1u << w))) continue;
#define RPACEJKA_SCATTER(name) tyres[w]->name = lanes_.name[w];
    RPACEJKA_OUTPUTS(RPACEJKA_SCATTER)
#undef RPACEJKA_SCATTER
  }
}

// Side by side, only the coefficients of the evaluation in use and the model
// type count: a change in the others can't change an output until the model
// type changes too.
bool RPacejkaQuad::IsCopied(RPacejka *const (&tyres)[4]) const {
  for (int w = 0; w < 4; w++)
    if (tyres[w] != copied_[w] || tyres[w]->model != copiedModel_[w]) return false;
  const RPacejka &t0 = *tyres[0], &t1 = *tyres[1], &t2 = *tyres[2], &t3 = *tyres[3];
  const RPacejkaLaneCoefficients &k = GetCoefficients();
  // Coefficient by coefficient, the four tyres against their lanes at once.
  Bits4 differ = {};
#define RPACEJKA_DIFFER(name)                                                                      \
  differ |= Bits4{Bits(t0.name), Bits(t1.name), Bits(t2.name), Bits(t3.name)} ^                    \
            std::bit_cast<Bits4>(k.name.v);
  if (checkClassic_) {
    RPACEJKA_CLASSIC(RPACEJKA_DIFFER)
  }
  if (checkMagic_) {
    RPACEJKA_MAGIC(RPACEJKA_DIFFER)
  }
#undef RPACEJKA_DIFFER
  return (differ[0] | differ[1] | differ[2] | differ[3]) == 0;
}

// Into the quad's own lanes: shared ones are never written.
void RPacejkaQuad::Copy(RPacejka *const (&tyres)[4]) {
  if (shared_) kept_ = std::move(shared_);
  sideBySide_ = true;
  for (int w = 0; w < 4; w++) {
    const RPacejka &t = *tyres[w];
    copied_[w] = &t;
    copiedModel_[w] = t.model;
#define RPACEJKA_COPY(name) own_.name[w] = t.name;
    RPACEJKA_COEFFICIENTS(RPACEJKA_COPY)
#undef RPACEJKA_COPY
    const int evaluation = Evaluation(t.model);
    if (evaluation != Evaluation(tyres[0]->model)) sideBySide_ = false;
    if (evaluation != RPacejka::PACEJKA89 && !(std::fabs(t.fz0 * t.lfz0) >= 0.00001f))
      sideBySide_ = false;
  }
  own_.model = Evaluation(tyres[0]->model);
  const bool classic = own_.model == RPacejka::PACEJKA89;
  checkClassic_ = !sideBySide_ || classic;
  checkMagic_ = !sideBySide_ || !classic;
}
