// The gearbox: the drive-line part after the clutch. Up to ten gear ratios
// and inertias (index 0 neutral, 1 reverse, 2.. forward), a timed shift
// sequence (declutch, neutral, clutch in) that drives the clutch and the
// engine's throttle, shift requests from the controls, a direct selection
// or its own automatic logic, and an rpm warning.
//
// Times are simulated milliseconds; one step is 1 ms.
#pragma once

#include "engine/car/rdrivelinecomp.h"

class PSystem;
class QInfo;
class RCar;
struct PSystemEvent;

class RGearBox : public RDriveLineComp {
public:
  enum { AUTOMATIC = 1, FAST = 2 };
  enum { MAX_GEARS = 10, MAX_FILE_GEARS = 9 };
  enum { NEUTRAL = 0, REVERSE = 1, FIRST = 2 };
  struct WarningSound {
    float rpm;
    float frequency;
    int duration; // ms
  };

  explicit RGearBox(RCar *car);
  ~RGearBox() override;

  bool Load(QInfo *info, const char *prefix);
  void SetDefaults();
  void Reset() override;
  bool LoadState(QFile *f) override;
  bool SaveState(QFile *f) override;
  void CalcForces() override {}
  void Integrate() override; // the shift sequence

  void SetGear(int index);
  void SetGears(int n);
  int GetGearNumber() const;
  void SetGearNumber(int n);
  char GetGearChar() const;
  static const char *GetGearName(int index);
  float GetRatio() const { return gearRatio[curGear]; }
  void SetGearRatio(int index, float value) { gearRatio[index] = value; }
  const WarningSound &GetWarningSound() const { return warningSound[curGear]; }
  bool IsShifting() const { return shiftStart != 0; }
  void ClearWarning() { warningStart = 0; }
  bool IsAutomatic() const;
  void ProcessShiftRequests(); // once a frame
  bool IsWarningActive();

  RCar *car;
  PSystem *system = nullptr;
  int flags = 0;
  float gearRatio[MAX_GEARS];
  int gears = 4;
  float gearInertia[MAX_GEARS];
  int timeToDeclutchUp = 0, timeInNeutralUp = 0, timeToClutchUp = 0;
  int timeToDeclutchDown = 0, timeInNeutralDown = 0, timeToClutchDown = 0;
  float shiftUpRPM = 0, shiftDownRPM = 0;
  WarningSound warningSound[MAX_GEARS];
  int curGear = 0;
  int shiftStart = 0;
  int shiftLockout = 0;
  int directShiftDelay = 0;
  int neutralSince = 0;
  int targetGear = 0;
  int requestControl = -1;
  int shiftDeclutchTime = 0, shiftNeutralTime = 0, shiftClutchTime = 0;
  float shiftClutch = 0;
  int warningStart = 0;

private:
  void ShiftUp(int now);
  void ShiftDown(int now);
  void Engage();
  static void OnSystemParamChange(PSystemEvent *event);
};
