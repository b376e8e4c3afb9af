// The published periodic-term tables of the solar position algorithm.
#pragma once

struct PSolarTerm {
  double a, b, c; // a * cos(b + c * millennium)
};

struct PNutationTerm {
  int y[5];          // multipliers of the five nutation arguments
  double a, b, c, d; // (a + b T) sin(arg), (c + d T) cos(arg), T the ephemeris century
};

extern const PSolarTerm kSolarL0[64];
extern const PSolarTerm kSolarL1[34];
extern const PSolarTerm kSolarL2[20];
extern const PSolarTerm kSolarL3[7];
extern const PSolarTerm kSolarL4[3];
extern const PSolarTerm kSolarL5[1];
extern const PSolarTerm kSolarB0[5];
extern const PSolarTerm kSolarB1[2];
extern const PSolarTerm kSolarR0[40];
extern const PSolarTerm kSolarR1[10];
extern const PSolarTerm kSolarR2[6];
extern const PSolarTerm kSolarR3[2];
extern const PSolarTerm kSolarR4[1];
extern const PNutationTerm kSolarNutation[63];
