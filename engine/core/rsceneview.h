// What the parts below the manager ask of the scene: its car table (the
// focus, local, ghost and pace cars), cars the network adds and removes,
// the camera mode and the focus car's camera flags, the car cameras'
// projection, the track camera the director picks, the particle systems, the
// dashboards' values held above the car, and the multiview master's
// forwards of emissions and dents. The manager installs its own at Init
// (RContext::Install); until then RNoSceneView answers "no scene".
#pragma once

class DVector3;
class RCar;
class WorldParticleEmitter;

class RSceneView {
public:
  enum { MAX_CARS = 50 }; // the scene's table; it refuses more
  virtual ~RSceneView() = default;
  virtual int CarCount() = 0;
  virtual RCar *Car(int index) = 0;
  virtual RCar *FocusCar() = 0;
  virtual RCar *LocalCar() = 0;
  virtual RCar *GhostCar() = 0; // the car that drives the ghost lap, outside the table
  virtual RCar *PaceCar() = 0;
  virtual void SetPaceCar(RCar *car) = 0;
  // The scene takes a car and owns it (true), or refuses it and deletes it
  // (false: the caller must not touch it again); or removes and deletes one.
  virtual bool AddCar(RCar *car) = 0;
  virtual void RemoveCar(RCar *car) = 0;
  // The camera mode (0 the car camera; -1 without a scene) and the flags
  // (RCAM_*) of the focus car's current car camera (-1 when it has none).
  virtual int CamMode() = 0;
  virtual int CarCameraFlags() = 0;
  // A reloaded car's cameras take the view again.
  virtual void SetCamMode(int mode, int returnMode, float shotLength) = 0;
  // The track director's step: the live track camera by the focus car's place.
  virtual void DetectTrackCamera() = 0;
  // The monitor controller's project_down, project_up and field of view
  // (false without one); the view's aspect (render aspect x pixel aspect).
  virtual bool MonitorProjection(float *down, float *up, float *fov) = 0;
  virtual float ViewAspect() = 0;
  // A system of a type of the particle settings under a name (null for an
  // unknown type); its removal; one by name (null: none).
  virtual WorldParticleEmitter *AddParticleSystem(const char *type, const char *name) = 0;
  virtual void RemoveParticleSystem(WorldParticleEmitter *system) = 0;
  virtual WorldParticleEmitter *FindParticleSystem(const char *name) = 0;
  // A car's value by its dashboard variable (laptime, besttime,
  // raceposition, intermediate, pacenote, time_of_day) or
  // RVIEWS_LAP_START_FUEL (litres at the lap's start); 0 when unknown.
  virtual float ViewsValue(RCar *car, int variable) = 0;
  // An emission and a painted dent, for the multiview slaves: sent only
  // while this machine is a master with slaves connected.
  virtual void ForwardParticle(WorldParticleEmitter *system, const DVector3 &position,
                               const DVector3 *color, const DVector3 *velocity, int count) = 0;
  virtual void ForwardCarTexDamage(RCar *car, float damage, const DVector3 &origin,
                                   const DVector3 &direction) = 0;
};

class RNoSceneView : public RSceneView {
public:
  int CarCount() override { return 0; }
  RCar *Car(int) override { return nullptr; }
  RCar *FocusCar() override { return nullptr; }
  RCar *LocalCar() override { return nullptr; }
  RCar *GhostCar() override { return nullptr; }
  RCar *PaceCar() override { return nullptr; }
  void SetPaceCar(RCar *) override {}
  bool AddCar(RCar *) override { return false; } // no scene to take it, nor to delete it
  void RemoveCar(RCar *) override {}
  int CamMode() override { return -1; }
  int CarCameraFlags() override { return -1; }
  void SetCamMode(int, int, float) override {}
  void DetectTrackCamera() override {}
  bool MonitorProjection(float *, float *, float *) override { return false; }
  float ViewAspect() override { return 1.0f; }
  WorldParticleEmitter *AddParticleSystem(const char *, const char *) override { return nullptr; }
  void RemoveParticleSystem(WorldParticleEmitter *) override {}
  WorldParticleEmitter *FindParticleSystem(const char *) override { return nullptr; }
  float ViewsValue(RCar *, int) override { return 0; }
  void ForwardParticle(WorldParticleEmitter *, const DVector3 &, const DVector3 *, const DVector3 *,
                       int) override {}
  void ForwardCarTexDamage(RCar *, float, const DVector3 &, const DVector3 &) override {}
};
