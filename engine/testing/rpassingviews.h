// Views for a test that changes a few answers of the ones installed: each
// passes every call to the view installed when it was made, and the test
// overrides what it changes. Installed with RScopedView, over the host's.
#pragma once

#include "engine/core/rcontext.h"
#include "engine/core/rscopedview.h"

// Wraps the engine's installed interfaces so that a test overrides only the calls it wants to
// change. Each passing class takes a reference to the view RCTX holds when it is constructed and
// hands calls on to that one with their arguments unchanged. Since the reference is fixed, the
// view below has to be installed first, then the wrapper built, then the wrapper installed over
// it. Wrappers built and installed one after another form a chain in which the newest answers
// first. RConsoleTo and RWaitsTo are ready-made uses that send some calls to plain functions.
class RPassingSceneView : public RSceneView {
public:
  // RCTX must already hold the view to wrap, which is why CarRig fills its scene_ only after
  // host_.Start(). Two wrappers built before either is installed both forward to the same view, so
  // the second, installed over the first, would skip the first's overrides.
  RPassingSceneView() : base_(RCTX->SceneView()) {}
  // A test that raises the count has to override Car as well, since the added indices would
  // otherwise go to a view that knows nothing of them.
  int CarCount() override { return base_.CarCount(); }
  RCar *Car(int index) override { return base_.Car(index); }
  // CarRig's RigScene overrides this and LocalCar. Callers that go through the installed wrapper
  // see the change; a method of the wrapped view that calls its own FocusCar still gets its own
  // answer.
  RCar *FocusCar() override { return base_.FocusCar(); }
  RCar *LocalCar() override { return base_.LocalCar(); }
  RCar *GhostCar() override { return base_.GhostCar(); }
  RCar *PaceCar() override { return base_.PaceCar(); }
  // Still sets the wrapped view's pace car when only PaceCar is overridden, so a test that keeps
  // its own car there overrides both.
  void SetPaceCar(RCar *car) override { base_.SetPaceCar(car); }
  bool AddCar(RCar *car) override { return base_.AddCar(car); }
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
  // Not owned and never rebound: the wrapped view must outlive this object, and installing another
  // view later does not change where the calls go.
  RSceneView &base_;
};

// Suits a test that keeps the loaded track but alters an answer such as Night or Length. Changing
// Length leaves Surface and Line describing the wrapped track at its own size.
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
  // Goes together with Line: a changed count needs a Line that answers for the same indices.
  int LineCount() override { return base_.LineCount(); }
  bool Line(int index, RTrackLine *out) override { return base_.Line(index, out); }

private:
  RTrackView &base_;
};

// Calls that change the race, such as LapDone or ResultsAtFinish, reach the wrapped view too. An
// override that only wants to watch them must call the passing version, or the race below never
// hears of the event.
class RPassingRaceView : public RRaceView {
public:
  RPassingRaceView() : base_(RCTX->RaceView()) {}
  int CurrentLap(RCar *car) override { return base_.CurrentLap(car); }
  float DistanceToOtherCars(RCar *car, int flags) override {
    return base_.DistanceToOtherCars(car, flags);
  }
  void ProblemFade() override { base_.ProblemFade(); }
  void RemoveCar(RCar *car) override { base_.RemoveCar(car); }
  RRaceStatusCar *AddCar(int id) override { return base_.AddCar(id); }
  // The grid calls share the wrapped view's slots, so overriding GridCar alone does not alter what
  // GridSlotOfObject finds there.
  int GridPosition(RCar *car) override { return base_.GridPosition(car); }
  RCar *GridCar(int slot) override { return base_.GridCar(slot); }
  int GridSlotOfObject(int objectID) override { return base_.GridSlotOfObject(objectID); }
  int FindEmptyGridPosition(int wanted) override { return base_.FindEmptyGridPosition(wanted); }
  void SetGridSlot(int slot, int carIndex, int objectID) override {
    base_.SetGridSlot(slot, carIndex, objectID);
  }
  int GridSlotsOfClient(int clientID) override { return base_.GridSlotsOfClient(clientID); }
  void FreeGridPosition(int position) override { base_.FreeGridPosition(position); }
  bool TrackDistance(RCar *car, RCar *other, float *out) override {
    return base_.TrackDistance(car, other, out);
  }
  bool CarsWithin(RCar *car, float behind, float ahead, float perWidth, uint64_t *cars) override {
    return base_.CarsWithin(car, behind, ahead, perWidth, cars);
  }
  bool TimeLineState(RCar *car, int *lap, int *nextTimeLine) override {
    return base_.TimeLineState(car, lap, nextTimeLine);
  }
  int LapTime(RCar *car, int lap) override { return base_.LapTime(car, lap); }
  void StartLineCrossed(RCar *car, int lap, int time) override {
    base_.StartLineCrossed(car, lap, time);
  }
  void ResultsAtFinish(RCar *car, int time) override { base_.ResultsAtFinish(car, time); }
  void LapDone(RCar *car, int lap) override { base_.LapDone(car, lap); }
  void TimeLineSplit(RCar *car, int timeLine, int time) override {
    base_.TimeLineSplit(car, timeLine, time);
  }
  void CarRemoved(RCar *car) override { base_.CarRemoved(car); }
  void CarsChanged() override { base_.CarsChanged(); }
  void Paint() override { base_.Paint(); }
  int CarPlace(RCar *car) override { return base_.CarPlace(car); }
  bool CarResult(RCar *car, RRaceCarResult *out) override { return base_.CarResult(car, out); }

private:
  RRaceView &base_;
};

// Overriding a Send method catches what would go out; nothing reaches the wrapped view unless the
// override passes it on.
class RPassingNetworkView : public RNetworkView {
public:
  RPassingNetworkView() : base_(RCTX->NetworkView()) {}
  void SendCarState(RCar *car) override { base_.SendCarState(car); }
  void SendCollisionVelocities(RCar *a, RCar *b) override { base_.SendCollisionVelocities(a, b); }
  void SendRaceEvent(const REvent *event) override { base_.SendRaceEvent(event); }
  int ServerClockOffset() override { return base_.ServerClockOffset(); }
  void SendRaceResult(const RResultRecord &result) override { base_.SendRaceResult(result); }

private:
  RNetworkView &base_;
};

class RPassingServices : public RServices {
public:
  RPassingServices() : base_(RCTX->Services()) {}
  void ConsolePrint(const char *line) override { base_.ConsolePrint(line); }
  void ConsoleAlert(const char *line) override { base_.ConsoleAlert(line); }
  void ExecCommand(const char *line) override { base_.ExecCommand(line); }
  void RunScript(const char *name, bool quiet) override { base_.RunScript(name, quiet); }
  void InfoText(const char *text) override { base_.InfoText(text); }
  void RequireRelease(int control) override { base_.RequireRelease(control); }
  void Pause(bool on) override { base_.Pause(on); }
  void PlayAtCar(RAudioProducer *producer, RCar *car) override { base_.PlayAtCar(producer, car); }
  void PlayHeavyImpact(int index, RCar *car) override { base_.PlayHeavyImpact(index, car); }
  void PhysicsError() override { base_.PhysicsError(); }
  bool PhysicsFailed() override { return base_.PhysicsFailed(); }
  void SaveLogRun() override { base_.SaveLogRun(); }
  void LogRaceResult(RCar *car) override { base_.LogRaceResult(car); }
  bool MotionFeedback(int index, float *value) override {
    return base_.MotionFeedback(index, value);
  }
  void ResetMotionTimers() override { base_.ResetMotionTimers(); }
  bool ControlRawValue(int slot, float *value) override {
    return base_.ControlRawValue(slot, value);
  }
  void GhostKeepBest() override { base_.GhostKeepBest(); }

private:
  RServices &base_;
};

// The installed services with the console's lines and alerts, each when
// given, going to the test.
class RConsoleTo : public RPassingServices {
public:
  // Either function may be null, and its lines then go on to the services installed before; with
  // the default, alerts pass through. Constructing this does not install it, unlike RWaitsTo, so
  // it still needs a RScopedView.
  explicit RConsoleTo(void (*print)(const char *), void (*alert)(const char *) = nullptr)
      : print_(print), alert_(alert) {}
  // The qualified call runs the passing version directly; an unqualified one would come back here
  // and recurse without end.
  void ConsolePrint(const char *line) override {
    if (print_)
      print_(line);
    else
      RPassingServices::ConsolePrint(line);
  }
  void ConsoleAlert(const char *line) override {
    if (alert_)
      alert_(line);
    else
      RPassingServices::ConsoleAlert(line);
  }

private:
  // Plain function pointers hold no state, so a lambda given here cannot capture and the test
  // collects its lines in static or global storage.
  void (*print_)(const char *);
  void (*alert_)(const char *);
};

// An override that makes its own RViews in LoadViews must take over StepViews and DeleteViews too,
// or the wrapped makers would be handed an object they did not make.
class RPassingCarMakers : public RCarMakers {
public:
  RPassingCarMakers() : base_(RCTX->CarMakers()) {}
  RRobotBase *MakeRobot(RCar *car) override { return base_.MakeRobot(car); }
  RRouteBase *MakeRoute(RCar *car) override { return base_.MakeRoute(car); }
  RViews *LoadViews(RCar *car, QInfo *views) override { return base_.LoadViews(car, views); }
  void StepViews(RViews *views, float dt) override { base_.StepViews(views, dt); }
  void DeleteViews(RViews *views) override { base_.DeleteViews(views); }
  RMovablePart *LoadMovablePart(const char *path, QInfo *info, int idBase, RCar *car) override {
    return base_.LoadMovablePart(path, info, idBase, car);
  }
  void LoadScripts(RCar *car) override { base_.LoadScripts(car); }
  void PartsGone(RCar *car, bool carDeleted) override { base_.PartsGone(car, carDeleted); }

private:
  RCarMakers &base_;
};

// Wait is the call that RWaitsTo replaces; the others still reach the wrapped host.
class RPassingControlsHost : public RControlsHost {
public:
  RPassingControlsHost() : base_(RCTX->ControlsHost()) {}
  void Wait(int ms) override { base_.Wait(ms); }
  void PaintLoadingImage() override { base_.PaintLoadingImage(); }
  void PaintLoadingPicture() override { base_.PaintLoadingPicture(); }
  void PaintMotionStatus(bool safetyImage) override { base_.PaintMotionStatus(safetyImage); }
  void GatherForceFeedback() override { base_.GatherForceFeedback(); }
  RControllerEngine *LiveViewEngine() override { return base_.LiveViewEngine(); }
  QFont *LiveViewFont() override { return base_.LiveViewFont(); }
  bool LiveLogState(RLiveLogState *out) override { return base_.LiveLogState(out); }
  bool ShiftLights(RCar *car, RDashInfo1 *info) override { return base_.ShiftLights(car, info); }
  bool LiveTimingServerRuns() override { return base_.LiveTimingServerRuns(); }
  bool LiveTimingHasSpectator() override { return base_.LiveTimingHasSpectator(); }
  bool ExternalMotion(RExternalMotion *motion) override { return base_.ExternalMotion(motion); }
  bool MotionLevel(int level, RMotionLevel *out) override { return base_.MotionLevel(level, out); }

private:
  RControlsHost &base_;
};

// The installed controls' host with its waits going to the test, for as long
// as it lives: a scripted platform's pause moves the manual clock and lets
// the platform answer.
class RWaitsTo : public RPassingControlsHost {
public:
  // The base class is constructed first and so picks up the host installed until now; only then
  // does installed_ put this object in its place. The other way round, base_ would refer to this
  // object itself and each forwarded call would loop.
  explicit RWaitsTo(void (*wait)(int ms)) : wait_(wait), installed_(this) {}
  // Does not call the wrapped host, so time passes only if the given function makes it. The
  // function must not be null, as there is no fallback here.
  void Wait(int ms) override { wait_(ms); }

private:
  void (*wait_)(int);
  // Declared last so that it is set up after wait_, which a call may need as soon as the host is
  // installed, and is destroyed first, while wait_ and the base are still alive.
  RScopedView<RControlsHost> installed_;
};
