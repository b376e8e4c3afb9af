// What the car needs of its AI driver. The driver itself lives with the
// track and the race; it derives from this, and the engine makes one for
// every car through RCTX->MakeRobot. A car without a driver (no car makers)
// skips every driver operation.
#pragma once

class RCar;

class RRobotBase {
public:
  explicit RRobotBase(RCar *car_) : car(car_) {}
  virtual ~RRobotBase() = default;
  RRobotBase(const RRobotBase &) = delete;
  RRobotBase &operator=(const RRobotBase &) = delete;

  virtual void Reset() {}
  virtual void SetLearning(bool on) { learning = on; }
  virtual bool StoreLastLap() { return false; } // the last learnt lap, when there is one
  virtual bool SaveLines() { return false; }    // the AI lines as they are
  virtual void InitAILines() {}
  // The AI lines: their count, and each line's speed (m/s) and racing-line u.
  virtual int GetLineCount() const { return 0; }
  virtual float GetLineVelocity(int) const { return 15; }
  virtual float GetLineU(int) const { return 0.5f; }
  // The road's width (m) at a node of the AI line; 0 without one.
  virtual float GetLineWidth(int) const { return 0; }
  // The scene's turns: every AI interval Learn (while learning), then for an
  // AI car Update, Output and PostOutput; every step FilterSteering.
  virtual void Learn() {}
  virtual void Update() {}
  virtual void Output() {}
  virtual void PostOutput() {}
  virtual void FilterSteering() {}
  // The body's force pass of every step of an AI car: the driver's own
  // push towards its line, added to the body's sums.
  virtual void ApplyForces() {}

  RCar *car;
  float speedFactor = 1;   // multiplies the target speed while racing
  float throttleBrake = 0; // positive throttle, negative brake
  float steering = 0;
  float clutch = 0;
  bool learning = false;
  float springLatFactor = 0, springDirFactor = 0;
};
