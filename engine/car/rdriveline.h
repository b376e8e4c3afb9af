// The car's drive line: the friction clutch between the engine and the
// gearbox, and the three passes of the 1 ms step over the tree of parts
// (forces, accelerations, integration with the clutch lock test).
#pragma once

class QFile;
class QInfo;
class RCar;
class RDriveLineComp;

class RDriveLine {
public:
  explicit RDriveLine(RCar *car);
  RDriveLine(const RDriveLine &) = delete;
  RDriveLine &operator=(const RDriveLine &) = delete;

  bool Load(QInfo *info); // the differential, the clutch and the handbrake wheels
  void SetRoot(RDriveLineComp *c) { root = c; }
  RDriveLineComp *GetRoot() const { return root; }
  void Reset(); // a warp: clutch and automatic clutch open
  void SetInput(float clutch, float handbrake);
  void LockClutch() { clutchLocked = true; }
  void UnlockClutch() { clutchLocked = false; }
  bool IsSingleDifferential() const { return differentials == 1; }
  float GetClutchCapacity() const { return clutchCapacity; }
  float GetHandbrake() const { return handbrake; }

  void CalcPreClutchInertia();
  void CalcPostClutchInertia();
  void CalcCumulativeRatios();
  void CalcEffectiveInertias();

  void CalcClutchApplication();
  void CalcForces();
  void CalcAccelerations();
  void Integrate();
  void SyncGearBoxVelocity();

  bool LoadState(QFile *f);
  bool SaveState(QFile *f);
  void DbgPrint(const char *text) const;

  RDriveLineComp *root = nullptr;    // the engine
  RDriveLineComp *gearbox = nullptr; // after the clutch
  RCar *car;
  int differentials = 0;
  float preClutchInertia = 0, postClutchInertia = 0, totalInertia = 0;
  float clutchApplication = 0; // shaped depression, 0 = engaged
  float clutchInput = 0;
  float clutchLinearity = 0.3f;
  float clutchMaxTorque = 100;
  float clutchCapacity = 0;
  bool autoClutch = false; // the engine's automatic clutch wants it open
  float handbrake = 0;
  bool clutchLocked = true;
  float clutchTorque = 0;

private:
  bool toldNotBuilt_ = false;
};
