// The scene as the cars, the track, the controls and the network see it:
// the scene's car table and cameras, the particle manager's systems, the
// dashboards' values held above the car, and the multiview master's
// forwards. Each answers "nothing" while its object does not exist.
#include "engine/controls/devices/rinputcontrollers.h"
#include "engine/controls/devices/rmotioncontrollers.h"
#include "engine/car/rcar.h"
#include "engine/manager/rmanager.h"
#include "engine/manager/rmanagerviews.h"
#include "engine/manager/rparticlemanager.h"
#include "engine/manager/rscene.h"
#include "engine/manager/rsun.h"
#include "engine/track/rpacenotes.h"
#include "engine/track/race/rrace.h"
#include "engine/track/race/rracestatus.h"
#include "engine/track/rtrack.h"

namespace {

// The dashboards' values the race keeps: the running lap's time, the best
// lap, the place (1 = leading; 0 without a race) and the last split, in ms.
float RaceViewsValue(RRace *race, RCar *car, int variable) {
  if (!race || !car) return 0;
  const RRaceStatus *status = race->GetRaceStatus();
  switch (variable) {
    case 1:
      return status ? float(status->GetCurrentLapTime(car)) : 0;
    case 2:
      return float(race->GetBestLapTime(car));
    case 18:
      return car->index >= 0 && car->index < RRace::MAX_CARS
                 ? float(race->GetEntry(car->index).place + 1)
                 : 0;
    case 19:
      return status ? float(status->GetLastSplitTime(car)) : 0;
    default:
      return 0;
  }
}

class ManagerSceneView final : public RSceneView {
public:
  explicit ManagerSceneView(RManager &manager) : m_(manager) {}
  int CarCount() override { return SessionScene() ? SessionScene()->GetCarCount() : 0; }
  RCar *Car(int index) override { return SessionScene() ? SessionScene()->GetCar(index) : nullptr; }
  RCar *FocusCar() override { return SessionScene() ? SessionScene()->GetFocusCar() : nullptr; }
  RCar *LocalCar() override { return SessionScene() ? SessionScene()->GetLocalCar() : nullptr; }
  RCar *GhostCar() override { return SessionScene() ? SessionScene()->ghostCar : nullptr; }
  RCar *PaceCar() override { return SessionScene() ? SessionScene()->GetPaceCar() : nullptr; }
  void SetPaceCar(RCar *car) override {
    if (RScene *s = SessionScene()) s->SetPaceCar(car);
  }
  // Cars the network grants join the scene, which owns them from then on.
  bool AddCar(RCar *car) override {
    RScene *s = SessionScene();
    if (s && s->AddCar(car)) return true;
    delete car;
    return false;
  }
  void RemoveCar(RCar *car) override {
    if (RScene *s = SessionScene()) s->RemoveCar(car);
  }
  int CamMode() override { return SessionScene() ? SessionScene()->GetCamMode() : -1; }
  int CarCameraFlags() override {
    return SessionScene() ? SessionScene()->GetCarCameraFlags() : -1;
  }
  void SetCamMode(int mode, int returnMode, float shotLength) override {
    if (RScene *s = SessionScene()) s->SetCamMode(mode, returnMode, shotLength);
  }
  void DetectTrackCamera() override {
    if (RScene *s = SessionScene()) s->OnTrackDirectorStep();
  }
  // The car cameras' projection: the first "monitor" controller's values.
  bool MonitorProjection(float *down, float *up, float *fov) override {
    const RMonitorController *monitor = vkFindMonitorController(m_.controllerEngine);
    if (!monitor) return false;
    *down = monitor->GetProjectDown();
    *up = monitor->GetProjectUp();
    *fov = monitor->GetFOV();
    return true;
  }
  float ViewAspect() override { return m_.renderAspect * m_.pixelAspect; }
  WorldParticleEmitter *AddParticleSystem(const char *type, const char *name) override {
    WorldParticleEmitter *e = nullptr;
    if (RParticleManager *p = Particles()) p->AddParticleSystem(type, name, &e);
    return e;
  }
  void RemoveParticleSystem(WorldParticleEmitter *system) override {
    if (RParticleManager *p = Particles()) p->RemoveSystem(system);
  }
  WorldParticleEmitter *FindParticleSystem(const char *name) override {
    return Particles() ? Particles()->FindSystem(name) : nullptr;
  }
  // The race's values, the lap's starting fuel (the scene), the time of day
  // in minutes (the sun) and the current pacenote (the track).
  float ViewsValue(RCar *car, int variable) override {
    if (variable == 1 || variable == 2 || variable == 18 || variable == 19)
      return RaceViewsValue(m_.race, car, variable);
    if (variable == RVIEWS_LAP_START_FUEL) return m_.scene ? m_.scene->GetLapStartFuel(car) : 0;
    if (variable == 44) return m_.sun ? float(m_.sun->GetTimeOfDay()) * 0.01666667f : 0;
    if (variable == 20)
      return m_.GetTrack() && m_.GetTrack()->GetPacenotes()
                 ? float(m_.GetTrack()->GetPacenotes()->GetCurrentCode())
                 : 0;
    return 0;
  }
  void ForwardParticle(WorldParticleEmitter *system, const DVector3 &position,
                       const DVector3 *color, const DVector3 *velocity, int count) override {
    vkSendParticleToSlaves(system, position, color, velocity, count);
  }
  void ForwardCarTexDamage(RCar *car, float damage, const DVector3 &origin,
                           const DVector3 &direction) override {
    vkSendCarTexDamageToSlaves(car, damage, origin, direction);
  }

private:
  RScene *SessionScene() const { return m_.scene; }
  RParticleManager *Particles() const { return m_.particleManager; }

  RManager &m_;
};

} // namespace

std::unique_ptr<RSceneView> vkMakeManagerSceneView(RManager &manager) {
  return std::make_unique<ManagerSceneView>(manager);
}
