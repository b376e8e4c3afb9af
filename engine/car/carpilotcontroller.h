// The driver figure's animation: the hands follow the steering wheel (a clip
// held at the time of the wheel's angle), and a gear change plays a shift
// gesture that blends in, plays forward, plays back and blends out.
#pragma once

#include "kzm/anim/danimlayer.h"

#include <memory>
#include <vector>

class DAnimController;
class DMatrix4;
class QInfo;
class RCar;
class RGearBox;
class RModel;
class RSteer;

class CarPilotController {
public:
  enum { STEERING = 1, SHIFTING = 2 }; // flags
  enum { SHIFT_SEQUENTIAL = 0, SHIFT_MANUAL = 1, SHIFT_NONE = -1 };

  struct ShiftSequence {
    int up, unused, down;
  };

  // Gestures playing at once at most: the oldest ends when one more starts.
  static constexpr int MAX_GESTURES = 4;

  // One shift gesture's chain: blend in, play, play back, blend out. Kept
  // and played again from one gear change to the next, so that racing
  // allocates nothing; it is free again once its blend out has finished.
  struct Gesture {
    Gesture(float blendSpeed, float shiftSpeed);
    bool IsPlaying() const { return blendOut.GetEntry() != nullptr; }
    bool IsBlendingIn() const { return blendIn.GetEntry() != nullptr; }
    DAnimLayer *Restart();
    // Leaves the rest of the chain for its blend out, from where it is.
    void BlendOut();
    // Off at once; its entry goes with the controller's next update.
    void End();

    DAnimLayerGotoWeight blendOut;
    DAnimLayerPlayReversed back;
    DAnimLayerPlay play;
    DAnimLayerGotoWeight blendIn;
  };

  CarPilotController() = default;
  ~CarPilotController();
  CarPilotController(const CarPilotController &) = delete;
  CarPilotController &operator=(const CarPilotController &) = delete;

  // False when the model has no skin or animation (then freed).
  bool Init(RCar *car, RModel *model, QInfo *info);
  // The skeleton posed for this frame; its bone matrices.
  const float *Update(int elapsedMs);
  void StartShift(int gear);
  void PaintDebug(const DMatrix4 &m);

  int flags = 0;
  int shiftMode = SHIFT_SEQUENTIAL;
  RCar *car = nullptr;
  RSteer *steer = nullptr;
  RGearBox *gearbox = nullptr;
  RModel *model = nullptr;
  DAnimController *controller = nullptr; // owned
  float steerScale = 0;                  // clip seconds per radian of the wheel
  int steerEntry = -1;                   // the steering clip's entry in the controller
  float shiftSpeedFactor = 1, blendSpeedFactor = 1;
  // The gear of the last gesture; the car's gear at Init, so that a car
  // does not gesture when it appears.
  int lastGear = 0;
  std::vector<ShiftSequence> shiftSequences;
  // Enough for gear changes that overlap; a change while all play adds one,
  // up to MAX_GESTURES. The playing ones stand in the order they started.
  std::vector<std::unique_ptr<Gesture>> gestures;
};
