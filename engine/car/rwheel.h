// A wheel of the car with its tyre and brake. The car loads it (Load, then
// DetermineDamping once all wheels are loaded) and steps it every 1 ms in
// this order (rwheelstep.cpp):
//
//   EvaluateTire   contact ray, load, slips, tyre forces (before the suspensions' forces)
//   CalcForces     brake and rolling torques, grip, weight, jacking, steering torque
//   PreIntegrate   spin and vertical accelerations (after the drive line's)
//   Integrate      brake heat, spin, vertical motion of the wheel and its suspension
//
// The ground comes from RCTX's track view; without it the wheel is in
// the air. Axes: body x sideways, y up, z forward; the tyre frame is the body
// frame turned about y by steerAngle. Nothing in the step allocates.
#pragma once

#include "engine/car/rdrivelinecomp.h"
#include "engine/car/rsurfaceinfo.h"
#include "kzm/math/dvector3.h"
#include "vaska/tyres/rpacejka.h"

class PSecondOrderLag;
class PSystem;
class RModel;
class WorldTransformationNode;
class WorldVarNode;
class PTarvikTire;
class QCurve;
class QInfo;
class RCar;
class RPacejkaQuad;
class RDifferential;
class RSuspension;
struct RCarValues;
struct PSystemEvent;

// The road noise's low-pass: a second-order Tustin filter at the 1 ms step.
struct RNoiseFilter {
  void Setup(float frequency, float damping); // frequency 0: passes the input
  float Step(float x);
  bool enabled = false;
  float b0 = 1, b1 = 0, b2 = 0, a1 = 0, a2 = 0;
  float x1 = 0, x2 = 0, y1 = 0, y2 = 0;
};

class RWheel : public RDriveLineComp {
public:
  enum { STEERING = 1, POWERED = 2, HANDBRAKE = 4, INBOARD_BRAKES = 8, REVERSE_STEERING = 0x10 };
  enum { CONTACT = 1 }; // contactFlags: the tyre touches the ground this step

  // tuning: the engine's car values (dbg_car.* and the like), read in every step.
  RWheel(RCar *car, int index, const RCarValues &tuning);
  ~RWheel() override;

  bool Load(QInfo *info, const char *prefix); // always true
  void DetermineDamping();
  void SetIndex(int i);
  void Scale(float f);

  // Drive-line slots: the base values are not saved for wheels.
  void Reset() override;
  bool LoadState(QFile *) override { return true; }
  bool SaveState(QFile *) override { return true; }
  void PreCalcForces() override { reactionTorque = 0; }
  void CalcForces() override;
  void Integrate() override;

  // The step (rwheelstep.cpp).
  void EvaluateTire();
  // EvaluateTire of several wheels; four of them with quad evaluate their
  // tyres side by side when all four touch the ground. The same results.
  static void EvaluateTires(RWheel *const *wheels, int count, RPacejkaQuad *quad);
  bool BeginEvaluateTire(); // up to the tyre's inputs; false: no evaluation
  void EndEvaluateTire();   // after the tyre's evaluation
  void PreIntegrate();
  void CalcRoadNoise();
  void CalcCamberAndAxes();
  void CalcLoad();
  void CalcSlipAngle();
  void CalcSlipRatio();
  void CalcRoadCamber();
  void CalcSlipVelocity();
  void CalcTireForces(); // SetTireInputs, the evaluation, ApplyTireForces
  bool SetTireInputs();  // false: nothing to evaluate
  void ApplyTireForces();
  bool UsesSlipLength() const;
  void StepTarvik();
  void CorrectDamperForce();
  void LimitARBForce();
  void CalcBrakeHeat();

  // The visible side (rwheelgraphics.cpp): the spin and brake models, skid
  // marks and the tyre effects, once a frame.
  void LoadModels(QInfo *info, const char *prefix);
  void FreeModels();
  void PostStep();
  void EmitEffects();
  void UpdateSkidMarks(bool add);
  void CalcSkidIntensity();
  void UpdateModelMatrix();
  void ShowModels();
  void HideModels();

  void SetSteer(float angle);
  float GetUsedFriction() const;
  bool IsFront() const; // the suspension lies ahead of the centre of gravity
  bool IsRear() const { return !IsFront(); }
  bool IsHandbrake() const { return flags & HANDBRAKE; }
  bool IsInContact() const { return contactFlags & CONTACT; }
  float GetRotationV() const { return rotV; }
  float GetLoad() const { return load; }
  float GetSlipAngle() const { return slipAngle; }
  float GetSlipRatio() const { return slipRatio; }
  float GetSteerTorque() const { return steerTorque; }
  float GetLock() const { return lock; }
  // Public conversions; they also report that nobody should need them.
  void ConvertCarToTireCoords(const DVector3 &in, DVector3 &out) const;
  void ConvertTireToCarCoords(const DVector3 &in, DVector3 &out) const;
  void CalcForceInCarFrame();
  void UpdateCentreY();
  void CalcContactPoint();
  void UpdateRotation();

  // What the 1 ms step reads comes first: the parts, the settings, the
  // state, then the ground record and the tyre (the step's members at its
  // head). What only the load, the console and the frame read follows.
  RCar *car;
  RSuspension *suspension = nullptr;
  RDifferential *differential = nullptr;
  PTarvikTire *tarvik = nullptr;
  int index;
  int flags = 0;
  int differentialSide = 0;
  int contactFlags = 0;
  float mass = 750;
  float radius = 1, effectiveRadius = 1;
  float rollingCoeff = 0;
  float toe = 0;
  float ackerman = 1;
  float camber = 0;
  float powerGearing = 1;
  float lock = 0.6981317f;
  float tireRate = 0, tireDamping = 500, tireDampingLowSpeed = 2500, tireDampingThreshold = 5;
  float dampPredictLat = 0;
  float maxBraking = 0;
  float brakingFactor = 1;
  float gripFactor = 1;
  float maxHandbrakeTorque = 0;
  float brakeHeating = 0, brakeDissipation = 0;
  float brakeTemp = 20, brakeMaxTemp = 100;
  float x = 0, y = 0, z = 0; // offsets from the suspension's mounting
  float optimalSlipRatio = 0.1f, optimalSlipAngle = 0.1f, tanOptimalSlipAngle = 0;
  RNoiseFilter noiseFilter;
  DVector3 axis, axisWorld;
  DVector3 forwardGround, lateralGround;
  float steerTorque = 0, pacejkaMz = 0, kingpinTorque = 0, casterTorque = 0;
  float slipAngle = 0, slipRatio = 0;
  float roadCamber = 0, camberAngle = 0, suspCamber = 0;
  float tanSlipAngle = 0;
  float relaxLat = 0, relaxLengthLat = 0.91f;
  float prevLongVelocity = 0, longDirection = 1;
  float prevLatVelocity = 0;
  float slipRatioRelaxed = 0, relaxLong = 0;
  float relaxLengthLong = 0.091f;
  float slipLength = 0, normSlipAngle = 0, normSlipRatio = 0;
  float maxSlipLength = 999;
  float prevPenetration = 0, penetrationSpeed = 0;
  float roadNoise = 0;
  float bumpOffset = 0;  // the filtered road noise, used by the next CalcLoad
  float wheelTorque = 0; // brake and rolling resistance, signed
  float rollingTorque = 0;
  DVector3 loadVector;
  DVector3 bodyLoad;
  float load = 0;
  DVector3 loadResidual;
  DVector3 force; // tyre frame: x lateral, y vertical, z longitudinal
  float brakeForce = 0;
  DVector3 forceBody;
  DVector3 gravityForce;
  DVector3 viscousForce;
  DVector3 contactVelocity, contactVelocityTire;
  DVector3 contactPoint, contactPointWorld;
  DVector3 slipVelocity; // body frame
  float slipSpeed = 0;
  float trail = 0;
  float lockAdjust = 0;
  DVector3 centre;
  float suspVelocity = 0, vertAcceleration = 0; // vertical only
  float steer = 0;
  float rotation = 0, steerAngle = 0;
  float rotV = 0, rotA = 0; // spin; rotV mirrors the base rotationV
  float slip2fcScale = 1;
  DVector3 wheelForce;
  RSurfaceInfo surfaceInfo;
  RPacejka tire;

  PSystem *psystem = nullptr;
  float width = 0.2f;
  DVector3 travelDir{0, 1, 0};
  int skidStrip = -1;
  float dampCoefLat = 0, dampCoefLong = 0, dampingSpeed = 0;
  float dampPredictLong = 0;
  float distanceToCG = 0;
  DVector3 cgOffset;
  QCurve *slip2fcCurve = nullptr;
  float slip2fcVelocityFactor = 0;
  PSecondOrderLag *loadFilter = nullptr; // made from its frequency; not applied in the step
  float loadFilterFrequency = 0;
  float skidLat = 0, skidLong = 0;
  enum { MAX_MODELS = 5 };
  RModel *model[MAX_MODELS] = {};       // spin models, faster ones later; owned
  float modelVelocity[MAX_MODELS] = {}; // |rotV| from which each shows
  int currentModel = 0;
  RModel *modelBrake = nullptr;
  WorldVarNode *heatNode = nullptr; // the scene variable "heat"
  // The models' transformation nodes (null: none), beside the models: the
  // frame shows, hides and places them without reading each model's object.
  WorldTransformationNode *modelNode[MAX_MODELS] = {};
  WorldTransformationNode *brakeNode = nullptr;

private:
  // Load's steps in their order, each from the wheel's section (prefix).
  void LoadGeometry(QInfo *info, const char *prefix); // place, mass, size, tyre rate, filters
  void LoadBrakes(QInfo *info, const char *prefix);   // braking torques, factor, heat
  void LoadSteeringAndDrive(QInfo *info, const char *prefix); // lock, toe, Ackerman, powered
  void LoadTyreModel(QInfo *info, const char *prefix); // relaxation, damping, Pacejka, Tarvik
  void LoadSlipCurve(QInfo *info, const char *prefix); // slip2fc, only with its debug switch
  // CalcForces' steps in their order; fx and fy: the tyre's gripped long and lat forces.
  void CalcBrakeForce();                    // pedal, ABS, handbrake; reduced near standstill
  void CalcRollingTorque();                 // rolling resistance, the wheel's torque
  void ApplyGrip();                         // surface, rain, snow, viscosity; gravity's share
  void CalcWheelForce(float fx, float fy);  // anti-pitch and roll jacking into wheelForce
  void ApplyFrictionCircle();               // debug switch: the tyre's combined limit
  void ApplyLockAdjust();                   // debug switch: a locked wheel slides along
  void CalcSteerTorque(float fx, float fy); // aligning, caster and kingpin torques
  void FreeParts();
  void CalcCGOffset();
  void EvaluateAtRest(float normalForce);
  void CarToTire(const DVector3 &in, DVector3 &out) const;
  void TireToCar(const DVector3 &in, DVector3 &out) const;
  static void OnSystemParamChange(PSystemEvent *event);

  const RCarValues &tuning_;
};
