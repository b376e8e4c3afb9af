#include "engine/core/rcontext.h"

#include <cstdarg>
#include <cstdio>

namespace {

RContext theContext;

// Formats into a console line; the console keeps its lines short anyway.
void PrintThrough(void (*hook)(const char *), const char *fmt, va_list args) {
  if (!hook) return;
  char line[1024];
  vsnprintf(line, sizeof line, fmt, args);
  hook(line);
}

} // namespace

RContext *RCTX = &theContext;

RNoSceneView RContext::noSceneView_;
RNoTrackView RContext::noTrackView_;

RSceneView *RContext::Install(RSceneView *view) {
  RSceneView *previous = sceneView_;
  sceneView_ = view ? view : &noSceneView_;
  return previous;
}

RTrackView *RContext::Install(RTrackView *view) {
  RTrackView *previous = trackView_;
  trackView_ = view ? view : &noTrackView_;
  return previous;
}

void RContext::Reset() {
  info = nullptr;
  language = nullptr;
  time = nullptr;
  parameterRoot = nullptr;
  newtonWorld = nullptr;
  audio = nullptr;
  stepLock = nullptr;
  materials = nullptr;
  scene = nullptr;
  skidmarks = nullptr;
  textFont = nullptr;
  for (RAudioset *&s : surfaceSounds) s = nullptr;
  applicationKind = 0;
  monitors = 0;
  flags = 0;
  debugSwitches = debugSwitches2 = 0;
  stepPhase = 0;
  carsLoaded = 0;
  multiviewSlave = false;
  car = RCarValues{};
  rules = RRuleValues{};
  env = REnvValues{};
  controls = RControlValues{};
  race = RRaceValues{};
  levels = RLevelValues{};
  hooks = RContextHooks{};
  sceneView_ = &noSceneView_;
  trackView_ = &noTrackView_;
}

void RContext::ConsolePrint(const char *fmt, ...) {
  va_list args;
  va_start(args, fmt);
  PrintThrough(hooks.consolePrint, fmt, args);
  va_end(args);
}

void RContext::ConsoleAlert(const char *fmt, ...) {
  va_list args;
  va_start(args, fmt);
  PrintThrough(hooks.consoleAlert, fmt, args);
  va_end(args);
}

void RContext::ExecCommand(const char *line) const {
  if (hooks.execCommand) hooks.execCommand(line);
}

void RContext::SetInfoText(const char *text) const {
  if (hooks.infoText) hooks.infoText(text);
}

void RContext::SendCarState(RCar *c) const {
  if (hooks.sendCarState) hooks.sendCarState(c);
}

void RContext::SendRaceEvent(const REvent *event) const {
  if (hooks.sendRaceEvent) hooks.sendRaceEvent(event);
}

int RContext::GetServerClockOffset() const {
  return hooks.serverClockOffset ? hooks.serverClockOffset() : 0;
}

int RContext::GetGridPosition(RCar *car) const {
  return hooks.raceGridPosition ? hooks.raceGridPosition(car) : -1;
}

int RContext::GetCurrentLap(RCar *c) const {
  return hooks.raceCurrentLap ? hooks.raceCurrentLap(c) : -1;
}

float RContext::GetDistanceToOtherCars(RCar *c, int flags_) const {
  return hooks.raceDistanceToOtherCars ? hooks.raceDistanceToOtherCars(c, flags_) : 9999999.0f;
}

void RContext::ProblemFade() const {
  if (hooks.raceProblemFade) hooks.raceProblemFade();
}

void RContext::RemoveCarFromRace(RCar *c) const {
  if (hooks.raceRemoveCar) hooks.raceRemoveCar(c);
}

RRaceStatusCar *RContext::AddCarToRace(int id) const {
  return hooks.raceAddCar ? hooks.raceAddCar(id) : nullptr;
}

void RContext::RecordReplayCar(RCar *c) const {
  if (hooks.replayRecordCar) hooks.replayRecordCar(c);
}

void RContext::RequireRelease(int control) const {
  if (hooks.requireRelease) hooks.requireRelease(control);
}

void RContext::RunScript(const char *name, bool quiet) const {
  if (hooks.runScript) hooks.runScript(name, quiet);
}

void RContext::Pause(bool on) const {
  if (hooks.pause) hooks.pause(on);
}

void RContext::PlayAtCar(RAudioProducer *producer, RCar *c) const {
  if (producer && hooks.playAtCar) hooks.playAtCar(producer, c);
}

void RContext::PlayHeavyImpact(int index, RCar *c) const {
  if (hooks.playHeavyImpact) hooks.playHeavyImpact(index, c);
}

void RContext::ReportPhysicsError() const {
  if (hooks.physicsError) hooks.physicsError();
}

RCar *RContext::GetGridCar(int slot) const {
  return hooks.raceGridCar ? hooks.raceGridCar(slot) : nullptr;
}

int RContext::FindGridSlotOfObject(int objectID) const {
  return hooks.raceGridSlotOfObject ? hooks.raceGridSlotOfObject(objectID) : -1;
}

int RContext::FindEmptyGridPosition(int wanted) const {
  return hooks.raceFindEmptyGridPosition ? hooks.raceFindEmptyGridPosition(wanted) : -1;
}

void RContext::SetGridSlot(int slot, int carIndex, int objectID) const {
  if (hooks.raceSetGridSlot) hooks.raceSetGridSlot(slot, carIndex, objectID);
}

int RContext::GetGridSlotsOfClient(int clientID) const {
  return hooks.raceGridSlotsOfClient ? hooks.raceGridSlotsOfClient(clientID) : 0;
}

bool RContext::GetTrackDistance(RCar *c, RCar *other, float *out) const {
  if (!hooks.raceTrackDistance) return false;
  *out = hooks.raceTrackDistance(c, other);
  return true;
}

bool RContext::GetTimeLineState(RCar *c, int *lap, int *nextTimeLine) const {
  return hooks.raceTimeLineState && hooks.raceTimeLineState(c, lap, nextTimeLine);
}

int RContext::GetLapTime(RCar *c, int lap) const {
  return hooks.raceLapTime ? hooks.raceLapTime(c, lap) : 0;
}

void RContext::OnStartLineCrossed(RCar *c, int lap, int time) const {
  if (hooks.raceStartLineCrossed) hooks.raceStartLineCrossed(c, lap, time);
}

void RContext::UpdateResultsAtFinish(RCar *c, int t) const {
  if (hooks.raceResultsAtFinish) hooks.raceResultsAtFinish(c, t);
}

void RContext::OnLapDone(RCar *c, int lap) const {
  if (hooks.raceLapDone) hooks.raceLapDone(c, lap);
}

void RContext::OnTimeLineSplit(RCar *c, int timeLine, int t) const {
  if (hooks.raceTimeLineSplit) hooks.raceTimeLineSplit(c, timeLine, t);
}

void RContext::FreeGridPosition(int position) const {
  if (hooks.raceFreeGridPosition) hooks.raceFreeGridPosition(position);
}

void RContext::OnCarRemoved(RCar *c) const {
  if (hooks.raceCarRemoved) hooks.raceCarRemoved(c);
}

void RContext::OnCarsChanged() const {
  if (hooks.raceCarsChanged) hooks.raceCarsChanged();
}
