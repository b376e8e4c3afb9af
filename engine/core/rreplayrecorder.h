// What the cars and the network record into the replay as it happens: a
// car's state, the wheels' skid strips (taken, a point laid, ended) and
// smoke puffs, and a car joining at a scene index. The manager installs its
// own while its replay exists; without it RNoReplayRecorder records nothing.
#pragma once

class DVector3;
class RCar;

class RReplayRecorder {
public:
  virtual ~RReplayRecorder() = default;
  virtual void RecordCar(RCar *car) = 0;
  virtual void SkidTake(int strip) = 0;
  virtual void SkidPoint(int strip, const DVector3 &pos, float intensity) = 0;
  virtual void SkidEnd(int strip) = 0;
  virtual void Smoke(RCar *car, const DVector3 &pos, const DVector3 &direction) = 0;
  virtual void CarName(const char *name, int sceneIndex) = 0;
};

class RNoReplayRecorder : public RReplayRecorder {
public:
  void RecordCar(RCar *) override {}
  void SkidTake(int) override {}
  void SkidPoint(int, const DVector3 &, float) override {}
  void SkidEnd(int) override {}
  void Smoke(RCar *, const DVector3 &, const DVector3 &) override {}
  void CarName(const char *, int) override {}
};
