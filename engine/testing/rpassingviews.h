// Views for a test that changes a few answers of the ones installed: each
// passes every call to the view installed when it was made, and the test
// overrides what it changes. Installed with RScopedView, over the host's.
#pragma once

#include "engine/core/rcontext.h"

class RPassingSceneView : public RSceneView {
public:
  RPassingSceneView() : base_(RCTX->SceneView()) {}
  int CarCount() override { return base_.CarCount(); }
  RCar *Car(int index) override { return base_.Car(index); }
  RCar *FocusCar() override { return base_.FocusCar(); }
  RCar *LocalCar() override { return base_.LocalCar(); }
  RCar *GhostCar() override { return base_.GhostCar(); }
  RCar *PaceCar() override { return base_.PaceCar(); }
  void SetPaceCar(RCar *car) override { base_.SetPaceCar(car); }
  void AddCar(RCar *car) override { base_.AddCar(car); }
  void RemoveCar(RCar *car) override { base_.RemoveCar(car); }
  int CamMode() override { return base_.CamMode(); }
  int CarCameraFlags() override { return base_.CarCameraFlags(); }
  void SetCamMode(int mode, int returnMode, float shotLength) override {
    base_.SetCamMode(mode, returnMode, shotLength);
  }
  void DetectTrackCamera() override { base_.DetectTrackCamera(); }
  bool MonitorProjection(float *down, float *up, float *fov) override {
    return base_.MonitorProjection(down, up, fov);
  }
  float ViewAspect() override { return base_.ViewAspect(); }
  WorldParticleEmitter *AddParticleSystem(const char *type, const char *name) override {
    return base_.AddParticleSystem(type, name);
  }
  void RemoveParticleSystem(WorldParticleEmitter *system) override {
    base_.RemoveParticleSystem(system);
  }
  WorldParticleEmitter *FindParticleSystem(const char *name) override {
    return base_.FindParticleSystem(name);
  }
  float ViewsValue(RCar *car, int variable) override { return base_.ViewsValue(car, variable); }
  void ForwardParticle(WorldParticleEmitter *system, const DVector3 &position,
                       const DVector3 *color, const DVector3 *velocity, int count) override {
    base_.ForwardParticle(system, position, color, velocity, count);
  }
  void ForwardCarTexDamage(RCar *car, float damage, const DVector3 &origin,
                           const DVector3 &direction) override {
    base_.ForwardCarTexDamage(car, damage, origin, direction);
  }

private:
  RSceneView &base_;
};

class RPassingTrackView : public RTrackView {
public:
  RPassingTrackView() : base_(RCTX->TrackView()) {}
  bool Surface(const DVector3 &origin, const DVector3 &direction, RSurfaceInfo *out) override {
    return base_.Surface(origin, direction, out);
  }
  bool Place(int kind, int n, DVector3 *from, DVector3 *to) override {
    return base_.Place(kind, n, from, to);
  }
  int RacingClass() override { return base_.RacingClass(); }
  bool EndlessBox(DVector3 *min, DVector3 *max) override { return base_.EndlessBox(min, max); }
  int Night() override { return base_.Night(); }
  float Length() override { return base_.Length(); }
  int LineCount() override { return base_.LineCount(); }
  bool Line(int index, RTrackLine *out) override { return base_.Line(index, out); }

private:
  RTrackView &base_;
};
