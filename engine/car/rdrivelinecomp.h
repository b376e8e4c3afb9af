// One rotating part of a car's drive line: engine, gearbox, differential or
// wheel. The parts form a tree from the engine down to the wheels (at most
// two children each); ratios multiply down the first-child line and
// inertias are reflected to the wheels through them.
//
// The eight virtual operations keep their slot order: destructor, Reset,
// LoadState, SaveState, PreCalcForces, CalcForces, CalcAccelerations,
// Integrate.
#pragma once

#include "vendax/core/qstring.h"

class QFile;
class RDriveLine;

class RDriveLineComp {
public:
  static constexpr float STEP = 0.001f; // the fixed physics step, in seconds
  enum { MAX_CHILDREN = 2 };

  RDriveLineComp();
  virtual ~RDriveLineComp() = default;
  RDriveLineComp(const RDriveLineComp &) = delete;
  RDriveLineComp &operator=(const RDriveLineComp &) = delete;

  virtual void Reset();             // velocity, acceleration and friction torque 0
  virtual bool LoadState(QFile *f); // rotationV, rotationA
  virtual bool SaveState(QFile *f);
  virtual void PreCalcForces() {}
  virtual void CalcForces() {}
  virtual void CalcAccelerations() {}
  virtual void Integrate(); // own velocity, then the children's Integrate

  // Tree
  RDriveLineComp *GetChild(int n) const; // null with a warning outside 0..1
  void AddChild(RDriveLineComp *c);      // c's parent is set even when no place is free
  void SetParent(RDriveLineComp *p) { parent = p; }
  RDriveLineComp *GetParent() const { return parent; }

  void SetName(const char *n) { name = n; }
  const qstring &GetName() const { return name; }
  void SetRatio(float r); // near 0 warns and becomes 1; negative passes
  float GetRatio() const { return ratio; }
  float GetInverseRatio() const { return invRatio; }
  float GetInertia() const { return inertia; }
  void SetInertia(float i) { inertia = i; }
  float GetFriction() const { return friction; }
  void SetFriction(float f) { friction = f; }
  float GetReactionTorque() const { return reactionTorque; }
  void SetReactionTorque(float t) { reactionTorque = t; }
  float GetExtraTorque() const { return extraTorque; }
  void SetExtraTorque(float t) { extraTorque = t; }
  float GetCumulativeRatio() const { return cumulativeRatio; }
  float GetEffectiveInertia() const { return effectiveInertia; }
  void SetRotationA(float a) { rotationA = a; }

  // Depth first from this part: cumulative ratios down the first-child line,
  // inertias reflected to the wheels, and the speed at this part's input.
  void CalcCumulativeRatio();
  void CalcEffectiveInertia();
  float CalcInputVelocity() const;

  void DbgPrintTree(int depth, const char *text) const;

  qstring name;
  RDriveLineComp *parent = nullptr;
  RDriveLineComp *child[MAX_CHILDREN] = {nullptr, nullptr};
  RDriveLine *driveLine = nullptr; // only the engine sets it
  float inertia = 0.01f;
  float ratio = 1, invRatio = 1;
  float friction = 0;
  float effectiveInertia = 0;
  float cumulativeRatio = 0;
  float reactionTorque = 0; // subtracted from the root's torque in the clutch test
  float extraTorque = 0;
  float frictionTorque = 0;
  float torque = 0;
  float rotationV = 0; // rad/s of the output shaft
  float rotationA = 0;
};
