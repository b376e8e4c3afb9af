// The published periodic-term tables of the solar position algorithm.
#pragma once

struct PSolarTerm {
  double a, b, c; // a * cos(b + c * millennium)
};

struct PNutationTerm {
  int y[5];          // multipliers of the five nutation arguments
  double a, b, c, d; // (a + b T) sin(arg), (c + d T) cos(arg), T the ephemeris century
};

extern const PSolarTerm SOLAR_L0[64];
extern const PSolarTerm SOLAR_L1[34];
extern const PSolarTerm SOLAR_L2[20];
extern const PSolarTerm SOLAR_L3[7];
extern const PSolarTerm SOLAR_L4[3];
extern const PSolarTerm SOLAR_L5[1];
extern const PSolarTerm SOLAR_B0[5];
extern const PSolarTerm SOLAR_B1[2];
extern const PSolarTerm SOLAR_R0[40];
extern const PSolarTerm SOLAR_R1[10];
extern const PSolarTerm SOLAR_R2[6];
extern const PSolarTerm SOLAR_R3[2];
extern const PSolarTerm SOLAR_R4[1];
extern const PNutationTerm SOLAR_NUTATION[63];
