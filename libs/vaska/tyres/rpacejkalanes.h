// The tyres of a car's four wheels as one: each coefficient, input and output
// of RPacejka as four lanes, one per wheel, for RPacejkaQuad.
#pragma once

#include "vaska/tyres/floatlanes.h"

// The coefficients the evaluations read, by their RPacejka names: those of
// Pacejka 89, those of the other models, all of them.
#define RPACEJKA_COEFFICIENTS(X) RPACEJKA_CLASSIC(X) RPACEJKA_MAGIC(X)
#define RPACEJKA_CLASSIC(X)                                                                        \
  X(a0)                                                                                            \
  X(a1) X(a2) X(a3) X(a4) X(a5) X(a6) X(a7) X(a8) X(a9) X(a10) X(a111) X(a112) X(a12) X(a13) X(b0) \
      X(b1) X(b2) X(b3) X(b4) X(b5) X(b6) X(b7) X(b8) X(b9) X(b10) X(b11) X(b12) X(c0) X(c1) X(c2) \
          X(c3) X(c4) X(c5) X(c6) X(c7) X(c8) X(c9) X(c10) X(c11) X(c12) X(c13) X(c14) X(c15)      \
              X(c16) X(c17)
#define RPACEJKA_MAGIC(X)                                                                          \
  X(lfz0)                                                                                          \
  X(lcx) X(lmux) X(lex) X(lkx) X(lhx) X(lvx) X(lgax) X(lcy) X(lmuy) X(ley) X(lky) X(lhy) X(lvy)    \
      X(lgay) X(lgaz) X(lxal) X(lyka) X(lvyka) X(ls) X(lmr) X(lt) X(pcx1) X(pdx1) X(pdx2) X(pdx3)  \
          X(pex1) X(pex2) X(pex3) X(pex4) X(pkx1) X(pkx2) X(pkx3) X(phx1) X(phx2) X(pvx1) X(pvx2)  \
              X(rbx1) X(rbx2) X(rbx3) X(rcx1) X(rex1) X(rex2) X(rhx1) X(pcy1) X(pdy1) X(pdy2)      \
                  X(pdy3) X(pey1) X(pey2) X(pey3) X(pey4) X(pky1) X(pky2) X(pky3) X(phy1) X(phy2)  \
                      X(phy3) X(pvy1) X(pvy2) X(pvy3) X(pvy4) X(rby1) X(rby2) X(rby3) X(rby4)      \
                          X(rcy1) X(rey1) X(rey2) X(rhy1) X(rhy2) X(rvy1) X(rvy2) X(rvy3) X(rvy4)  \
                              X(rvy5) X(rvy6) X(qbz1) X(qbz2) X(qbz3) X(qbz4) X(qbz5) X(qbz6)      \
                                  X(qbz9) X(qbz10) X(qcz1) X(qdz1) X(qdz2) X(qdz3) X(qdz4) X(qdz6) \
                                      X(qdz7) X(qdz8) X(qdz9) X(qez1) X(qez2) X(qez3) X(qez4)      \
                                          X(qez5) X(qhz1) X(qhz2) X(qhz3) X(qhz4) X(ssz1) X(ssz2)  \
                                              X(ssz3) X(ssz4) X(zeta0) X(zeta1) X(zeta2) X(zeta3)  \
                                                  X(zeta4) X(zeta5) X(zeta6) X(zeta7) X(r0) X(fz0) \
                                                      X(vykLoadFactor)
// What one evaluation reads and writes besides; the outputs are read too,
// for the ones an evaluation leaves as they were.
#define RPACEJKA_INPUTS(X) X(camberDeg) X(slipAngleDeg) X(slipRatioPct) X(fzKN)
#define RPACEJKA_OUTPUTS(X)                                                                        \
  X(fx) X(fy) X(mz) X(longStiffness) X(corneringStiffness) X(peakFx) X(peakFy)

struct RPacejkaLanes {
#define RPACEJKA_LANE(name) Float4 name;
  RPACEJKA_COEFFICIENTS(RPACEJKA_LANE)
  RPACEJKA_INPUTS(RPACEJKA_LANE)
  RPACEJKA_OUTPUTS(RPACEJKA_LANE)
#undef RPACEJKA_LANE
  int model; // the same for all four
};

// The evaluation of RPacejka::Calculate for all four lanes at once.
void CalculateLanes(RPacejkaLanes &lanes);
