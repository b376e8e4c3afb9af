// The engine: the root of the drive line. A rotating mass driven by a torque
// curve scaled by the throttle, with engine braking, idle control, stalling
// and the starter, rev and speed limiters, traction and launch control, an
// automatic clutch, per-gear throttle shaping, cylinder rumble on the body
// and a random jitter on gear shifts.
//
// rpm always means rotationV / 2 pi * 60.
#pragma once

#include "engine/car/rdrivelinecomp.h"
#include "kzm/math/dvector3.h"
#include "vaska/toolkit/pshaker.h"
#include "vaska/toolkit/pvalues.h"

class PLut;
class PSystem;
class QCurve;
class QInfo;
class RCar;
struct PSystemEvent;

class REngine : public RDriveLineComp {
public:
  enum {
    STALLED = 0x1,
    START_STALLED = 0x4,
    SHIFT_CUT = 0x8, // set by the gearbox during a shift
    TRACTION_CONTROL = 0x10,
    SHIFT_BLIP = 0x40, // set by the gearbox on a down-shift
    STALL_ENABLED = 0x80,
    FIXED_AUTOCLUTCH_RPM = 0x100,
    SPEED_LIMITER = 0x200,
    LAUNCH_CONTROL = 0x400,
  };
  enum { GEARS = 10 };

  explicit REngine(RCar *car);
  ~REngine() override;

  // False when a value had to be refused (the engine keeps the old one).
  bool Load(QInfo *info, const char *prefix);
  void SetDefaults();
  void PreCalculate();

  void Reset() override;
  void CalcForces() override;
  void CalcAccelerations() override;
  void Integrate() override;

  void ApplyThrottle(float throttle); // the driver's; writes the car's throttle control
  void CalcTractionControl();
  void CalcRumble();
  float GetMaxTorque(float rpm) const;
  float GetBrakingTorque(float rpm) const;
  float GetZeroTorqueThrottle(float rpm) const;
  float GetPeakTorque() const { return maxTorque * maxTorqueFactor * damageFactor; }
  float GetRPM() const;
  void SetRPM(float rpm);
  void SetMaxTorque(float t);
  float GetNormalizedRPMWarning() const;
  void ToggleSpeedLimiter();
  void StartJitter();
  bool IsStalled() const { return flags & STALLED; }
  void DbgPrint(const char *text) const;

  RCar *car;
  PSystem *system;
  DVector3 position;
  float mass = 0;
  int flags = 0;
  int idleMethod = 0;
  float maxRPM = 30000;
  float idleRPM = 500;
  float idleStartThrottleRPM = 500;
  float stallRPM = 400;
  float startRPM = 500;
  float autoClutchRPM = 0;
  float peakTorqueRPM = 0;
  float minWarnRPM = 0, maxWarnRPM = 0;
  float brakingCoeff = 0, brakingOffset = 0;
  float idleThrottle = 0;
  float idleStaticThrottle = 0;
  float throttleRange = 0;
  QCurve *torqueCurve = nullptr;
  PLut *torqueTable = nullptr;
  QCurve *brakingCurve = nullptr;
  PLut *brakingTable = nullptr;
  float maxTorque = 0;
  float maxTorqueFactor = 1;
  float starterTorque = 50;
  float gearMap[GEARS];
  float tcMaxVelocityRatio = 0, tcMinVelocityRatio = 0;
  int tcActive = 0;
  float tcMinVelocity = 0;
  float jitterAmplitude = 0;
  int jitterFrequencyMin = 0, jitterFrequencySpread = 0;
  int jitterDurationMin = 0, jitterDurationSpread = 0;
  float autoClutchDepression = 0;
  float throttleOut = 0;
  float torqueReaction = 0;
  int revLimiterCount = 0;
  int revLimiterTime = 0;
  float speedLimiterVelocity = 1000;
  int speedLimiterTime = 0;
  float crankAngle = 0;
  int cylinders = 4;
  float cylinderAngle = 0;
  float rumbleAmplitude = 0, rumbleMaxRPM = 20000;
  DVector3 bankDirection[2];
  PShaker jitterShaker;
  PBoostModel boostModel;
  float damageFactor = 1;

  static int starterCounter; // paces the starter sound of all engines

private:
  // Load's steps in their order; prefix is the engine's section.
  void LoadRevs(QInfo *info, const char *prefix);          // place, mass, rpm range, idle
  void LoadTorqueCurve(QInfo *info, const char *prefix);   // max torque scaled by its curve
  bool LoadInertia(QInfo *info, const char *prefix);       // false (told, kept) when not above 0
  void LoadBraking(QInfo *info, const char *prefix);       // engine braking and its curve
  void LoadStallAndStart(QInfo *info, const char *prefix); // flags, starter, warning rpms
  void LoadGearMap(QInfo *info);                           // gearbox.gear<i>.engine_map
  void LoadTractionControl(QInfo *info);                   // traction_control and its flag
  void LoadJitter(QInfo *info, const char *prefix);        // shift jitter; spreads at least 1
  void LoadRumbleAndLimiters(QInfo *info, const char *prefix); // cylinders, rumble, limiters
  void CheckStallRPM();                                        // stall rpm held below idle, told
  void FreeCurves();
  bool LoadCurve(QInfo *info, const char *key, QCurve *&curve, PLut *&table, bool check);
  static void OnSystemParamChange(PSystemEvent *event);

  float keptInertia_ = 0.01f; // the last inertia above 0: what a refused one falls back to
};
