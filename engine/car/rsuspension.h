// The spring-damper unit between the body and one wheel. Each step the car
// calls CalcForces before the wheels' force pass; the wheel moves the unit
// (ApplyWheelMotion) in its own integration and reads its forces, rates and
// geometry. Lengths in m, forces in N, velocities in m/s, body space.
//
// Signs: `velocity` is the wheel's upward speed against the body (bump > 0);
// `length` shrinks in bump. Every force is the one on the wheel, y up.
#pragma once

#include "kzm/math/dvector3.h"
#include "vendax/core/qinfo.h"

#include <cstdio>

class PLut;
class PSystem;
class RCar;
class RWheel;
struct PSystemEvent;

// A suspension rod of two points, kept in the car's settings as
// "<path>.from" and "<path>.to", three numbers each.
struct RSuspensionRod {
  float from[3] = {0, 0, 0};
  float to[3] = {0, 0, 0};
  float spare = 0;
  float end[3] = {0, 0, 0}; // StoreRodEnds' copy of `to`

  void Load(QInfo *info, const char *path) {
    char key[256];
    snprintf(key, sizeof key, "%s.from", path);
    info->GetFloats(key, 3, from);
    snprintf(key, sizeof key, "%s.to", path);
    info->GetFloats(key, 3, to);
  }
  void Save(QInfo *info, const char *path) const {
    char key[256], value[96];
    snprintf(key, sizeof key, "%s.from", path);
    snprintf(value, sizeof value, "%f %f %f", double(from[0]), double(from[1]), double(from[2]));
    info->SetString(key, value);
    snprintf(key, sizeof key, "%s.to", path);
    snprintf(value, sizeof value, "%f %f %f", double(to[0]), double(to[1]), double(to[2]));
    info->SetString(key, value);
  }
};

class RSuspension {
public:
  // Damper laws of the bump and rebound sides.
  enum { DAMP_LINEAR, DAMP_EXPONENTIAL, DAMP_DIGRESSIVE, DAMP_SQRT, DAMP_LUT, DAMP_FUNCS };
  enum { RODS = 5 };

  RSuspension(RCar *car, int index);
  ~RSuspension();
  RSuspension(const RSuspension &) = delete;
  RSuspension &operator=(const RSuspension &) = delete;

  // Keys "<prefix>.<name>" (the car uses "susp%d"). False only for a
  // k_factor other than 1: the car must not drive.
  bool Load(QInfo *info, const char *prefix);
  void CalcForces();
  float CalcDamperForce(); // at the current piston velocity; kept in damperForce
  bool ApplyWheelMotion(const DVector3 &displacement, const DVector3 &velocity);
  void Reset(); // length to the warp length, velocity and forces 0
  void ClearForces();
  void ScaleGeometry(float factor);
  bool SetKFactor(float value); // only 1 is taken; false (and 1 kept) for any other
  void SetDampFactor(float value) { damperFactor = value; }
  void SaveGeometry(QInfo *info, const char *prefix) const;
  void CalcInstantCentre();
  void CalcRollCentre();
  void StoreRodEnds();
  void CheckGeometry();
  void FreeCurves();

  float GetSpringRate() const;
  float GetDampingCoefficient() const; // c(v) of the damper law at `velocity`
  float GetDampingSlope() const;       // d(damper force)/dv, for the implicit step
  float GetSpringEnergy() const;
  float GetWheelEnergy() const;
  float GetEnergy() const { return GetSpringEnergy() + GetWheelEnergy(); }
  float GetForce() const { return wheelForce.y; } // total force on the wheel
  // Moves the damper (or anti-roll) force and both totals by the same amount.
  void CorrectDamperForce(float correction);
  void CorrectARBForce(float correction);
  static const char *GetDampFuncName(int f);
  // Crossing of two 2-D lines (point, direction each); false when parallel.
  static bool IntersectLines2D(const float p0[2], const float d0[2], const float p1[2],
                               const float d1[2], float out[2]);

  PSystem *system = nullptr;
  RCar *car;
  RWheel *wheel = nullptr;
  int index;
  DVector3 position;     // body space; y follows the steering
  DVector3 basePosition; // as loaded
  float restLength = 0, minLength = 0, maxLength = 0, warpLength = 0;
  float k = 0, kFactor = 1;
  PLut *kTable = nullptr, *kSlopeTable = nullptr;
  float bumpStopLength = 0, bumpStopK = 0, bumpStopDamping = 0;
  float reboundStopLength = 0, reboundStopK = 0, reboundStopDamping = 0;
  float bumpRate = 0, reboundRate = 0;
  int bumpFunction = DAMP_SQRT, reboundFunction = DAMP_SQRT;
  float bumpMax = 0, reboundMax = 0;
  PLut *damperTable = nullptr, *damperSlopeTable = nullptr;
  RSuspension *arbPartner = nullptr; // not owned
  float arbRate = 0;
  float antiPitch = 0;
  DVector3 rollCentre;
  float toeChangePerM = 0, camberChangePerM = 0, camberChangeSteering = 0;
  float casterAngle = 0, casterOffset = 0, kingpinAngle = 0, kingpinOffset = 0;
  float yChangePerRad = 0;
  float damperFactor = 1;
  float rollCentreOffset = 0; // m, added to the roll centre's height (console)
  float length = 0;
  float velocity = 0;
  float springForce = 0, bumpStopForce = 0, reboundStopForce = 0, damperForce = 0, arbForce = 0;
  DVector3 bodyForce, wheelForce; // (0, -F, 0) and (0, F, 0)
  // Wheel-side jacking forces, written by the wheel's force pass.
  float antiPitchForce = 0, rollJackingForce = 0;

  // The geometry the load, the roll centres and the console work from; the
  // 1 ms step doesn't read it, so it stays out of the lines the step does.
  RSuspensionRod rod[RODS];
  DVector3 rollCentreLoaded;
  DVector3 instantCentre;
  DVector3 pitchReference;

private:
  bool LoadCurve(QInfo *info, const char *key, PLut *&table, PLut *&slope);
  static float Coefficient(int func, float rate, float max, float s);
  static float Slope(int func, float rate, float s);
  static void OnSystemParamChange(PSystemEvent *event);
};
