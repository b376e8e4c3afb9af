// The engine's services the parts below the manager call: the console (a
// line shown, an alert, a command line run, a command script by name), the
// on-screen info text, a control that reads 0 until released, the pause,
// sounds at a car, the physics runner's error flag (raised from a step,
// read by the plug-in cars), the telemetry log (the run saved at once, the
// local car's result), the motion platform (its feedback values, its cues
// faded in anew after a warp), a control's raw value and the ghosts' keep.
// The manager installs its own at Init (RContext::Install); without it
// RNoServices does nothing and answers "none".
#pragma once

class RAudioProducer;
class RCar;

class RServices {
public:
  virtual ~RServices() = default;
  virtual void ConsolePrint(const char *line) = 0;
  virtual void ConsoleAlert(const char *line) = 0;
  // Run at once on the main thread; from another (a step on the physics
  // thread, which holds the step lock) it waits for the next frame.
  virtual void ExecCommand(const char *line) = 0;
  virtual void RunScript(const char *name, bool quiet) = 0; // quiet: no message when missing
  virtual void InfoText(const char *text) = 0;
  virtual void RequireRelease(int control) = 0;
  virtual void Pause(bool on) = 0; // the engine paused (true) and running again (false)
  // A car's sample at its body; heavy-impact sound 0..3 at a car.
  virtual void PlayAtCar(RAudioProducer *producer, RCar *car) = 0;
  virtual void PlayHeavyImpact(int index, RCar *car) = 0;
  // A car's physics failed in a step: the next frame shows it and puts the
  // local car back on the track. Whether the flag is up: no car steps
  // through its plug-in while it is.
  virtual void PhysicsError() = 0;
  virtual bool PhysicsFailed() = 0;
  virtual void SaveLogRun() = 0;
  virtual void LogRaceResult(RCar *car) = 0; // the log that records the car finishes
  // The motion platform's feedback value by index (false: no platform).
  virtual bool MotionFeedback(int index, float *value) = 0;
  virtual void ResetMotionTimers() = 0;
  // A control's raw value (before its shaping, 1 minus it when negated, 0
  // when unassigned); false: no controls, the shaped value stands.
  virtual bool ControlRawValue(int slot, float *value) = 0;
  // Before the heat's best ghost is saved, a heat without a finished lap
  // keeps the lap being recorded.
  virtual void GhostKeepBest() = 0;
};

class RNoServices : public RServices {
public:
  void ConsolePrint(const char *) override {}
  void ConsoleAlert(const char *) override {}
  void ExecCommand(const char *) override {}
  void RunScript(const char *, bool) override {}
  void InfoText(const char *) override {}
  void RequireRelease(int) override {}
  void Pause(bool) override {}
  void PlayAtCar(RAudioProducer *, RCar *) override {}
  void PlayHeavyImpact(int, RCar *) override {}
  void PhysicsError() override {}
  bool PhysicsFailed() override { return false; }
  void SaveLogRun() override {}
  void LogRaceResult(RCar *) override {}
  bool MotionFeedback(int, float *) override { return false; }
  void ResetMotionTimers() override {}
  bool ControlRawValue(int, float *) override { return false; }
  void GhostKeepBest() override {}
};
