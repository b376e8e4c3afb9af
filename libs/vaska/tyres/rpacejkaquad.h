// The tyre models of a car's four wheels evaluated side by side, one wheel
// per lane: the same forces, bit for bit, as each tyre's own Calculate, at a
// fraction of the time, since the model's long dependent chain is then paid
// once per car instead of once per wheel.
//
// Per step: each tyre's setters as usual, then Calculate with the four
// tyres; the outputs land in each tyre, read through its getters. The quad
// holds nothing: each call gathers the four tyres' coefficients into lanes
// afresh, so code may keep writing coefficients directly. Tyres of
// different model types, or one without a nominal load, are evaluated one
// by one.
#pragma once

#include "vaska/tyres/rpacejka.h"
#include "vaska/tyres/rpacejkalanes.h"

class RPacejkaQuad {
public:
  enum { ALL_LANES = 0xF };
  // Only the tyres whose bit (1 << lane) is in lanes take outputs; the
  // others keep theirs, as if not evaluated (a wheel in the air).
  void Calculate(RPacejka *const (&tyres)[4], unsigned lanes = ALL_LANES);

private:
  static bool SideBySide(RPacejka *const (&tyres)[4]);
};
