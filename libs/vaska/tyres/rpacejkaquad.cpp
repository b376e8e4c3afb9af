#include "vaska/tyres/rpacejkaquad.h"

#include <cmath>

namespace {

// Which evaluation a model type runs.
int Evaluation(int model) {
  return model == RPacejka::PACEJKA89 || model == RPacejka::PACEJKA2006 ? model
                                                                        : int(RPacejka::MF52);
}

} // namespace

void RPacejkaQuad::Calculate(RPacejka *const (&tyres)[4], unsigned lanes) {
  if (!SideBySide(tyres)) {
    for (int w = 0; w < 4; w++)
      if (lanes & (1u << w)) tyres[w]->Calculate();
    return;
  }
  // Gathered afresh on every call, into the stack that every car's call
  // shares: no copy per car to keep in the cache or to check, and a
  // coefficient written directly counts at once. Only the coefficients of
  // the evaluation in use are gathered; the evaluation reads no others.
  RPacejkaLanes four;
  four.model = Evaluation(tyres[0]->model);
  for (int w = 0; w < 4; w++) {
    const RPacejka &t = *tyres[w];
#define RPACEJKA_GATHER(name) four.name[w] = t.name;
    if (four.model == RPacejka::PACEJKA89) {
      RPACEJKA_CLASSIC(RPACEJKA_GATHER)
    } else {
      RPACEJKA_MAGIC(RPACEJKA_GATHER)
    }
    RPACEJKA_INPUTS(RPACEJKA_GATHER)
    RPACEJKA_OUTPUTS(RPACEJKA_GATHER)
#undef RPACEJKA_GATHER
  }
  CalculateLanes(four);
  for (int w = 0; w < 4; w++) {
    if (!(lanes & (1u << w))) continue;
#define RPACEJKA_SCATTER(name) tyres[w]->name = four.name[w];
    RPACEJKA_OUTPUTS(RPACEJKA_SCATTER)
#undef RPACEJKA_SCATTER
  }
}

// Side by side needs one evaluation for all four and, outside Pacejka 89,
// a nominal load in each (the lanes' load scaling divides by it).
bool RPacejkaQuad::SideBySide(RPacejka *const (&tyres)[4]) {
  const int evaluation = Evaluation(tyres[0]->model);
  for (int w = 0; w < 4; w++) {
    const RPacejka &t = *tyres[w];
    if (Evaluation(t.model) != evaluation) return false;
    if (evaluation != RPacejka::PACEJKA89 && !(std::fabs(t.fz0 * t.lfz0) >= 0.00001f)) return false;
  }
  return true;
}
