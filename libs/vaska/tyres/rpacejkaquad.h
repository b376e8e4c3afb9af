// The tyre models of a car's four wheels evaluated side by side, one wheel
// per lane: the same forces, bit for bit, as each tyre's own Calculate, at a
// fraction of the time, since the model's long dependent chain is then paid
// once per car instead of once per wheel.
//
// Per step: each tyre's setters as usual, then Calculate with the four
// tyres; the outputs land in each tyre, read through its getters. The quad
// keeps a copy of the four tyres' coefficients in lanes and takes a new one
// whenever a tyre or any of its coefficients differs from the copy, bit for
// bit, so code may keep writing coefficients directly. Tyres of different
// model types, or one without a nominal load, are evaluated one by one.
//
// Share, called outside the step (a car's load), hands the quad lanes that
// every quad of the same coefficients uses: a field of identical cars then
// reads one copy each step instead of one per car. Shared lanes are never
// written; a quad whose tyres change takes its own copy again.
#pragma once

#include "vaska/tyres/rpacejka.h"
#include "vaska/tyres/rpacejkalanes.h"

#include <memory>

class RPacejkaQuad {
public:
  enum { ALL_LANES = 0xF };
  // Only the tyres whose bit (1 << lane) is in lanes take outputs; the
  // others keep theirs, as if not evaluated (a wheel in the air).
  void Calculate(RPacejka *const (&tyres)[4], unsigned lanes = ALL_LANES);
  // Copies the tyres' coefficients now (it may allocate, so never in the
  // step) and, when they are evaluated side by side, shares them.
  void Share(RPacejka *const (&tyres)[4]);
  // The coefficients in use: those shared with other quads, or the quad's own.
  const RPacejkaLaneCoefficients &GetCoefficients() const { return shared_ ? *shared_ : own_; }
  bool IsShared() const { return shared_ != nullptr; }

private:
  bool IsCopied(RPacejka *const (&tyres)[4]) const;
  void Copy(RPacejka *const (&tyres)[4]);

  // The lanes are the copy the tyres are checked against: a second copy to
  // compare with would be as many more cache lines read in every step.
  RPacejkaLaneCoefficients own_;
  // Set only by Share; dropped (not freed: the step frees nothing) while
  // the own copy is in use.
  std::shared_ptr<const RPacejkaLaneCoefficients> shared_, kept_;
  RPacejkaLanes lanes_;
  const RPacejka *copied_[4] = {};
  int copiedModel_[4] = {};
  bool checkClassic_ = true, checkMagic_ = true; // the coefficient lists compared
  bool sideBySide_ = false;
};
