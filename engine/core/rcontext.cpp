#include "engine/core/rcontext.h"

#include <cstdarg>
#include <cstdio>

namespace {

RContext theContext;

// Formats into a console line; the console keeps its lines short anyway.
void Format(char (&line)[1024], const char *fmt, va_list args) {
  vsnprintf(line, sizeof line, fmt, args);
}

} // namespace

RContext *RCTX = &theContext;

RNoSceneView RContext::noSceneView_;
RNoTrackView RContext::noTrackView_;
RNoRaceView RContext::noRaceView_;
RNoReplayRecorder RContext::noReplayRecorder_;
RNoNetworkView RContext::noNetworkView_;
RNoServices RContext::noServices_;
RNoCarMakers RContext::noCarMakers_;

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

RRaceView *RContext::Install(RRaceView *view) {
  RRaceView *previous = raceView_;
  raceView_ = view ? view : &noRaceView_;
  return previous;
}

RReplayRecorder *RContext::Install(RReplayRecorder *recorder) {
  RReplayRecorder *previous = replayRecorder_;
  replayRecorder_ = recorder ? recorder : &noReplayRecorder_;
  return previous;
}

RNetworkView *RContext::Install(RNetworkView *view) {
  RNetworkView *previous = networkView_;
  networkView_ = view ? view : &noNetworkView_;
  return previous;
}

RServices *RContext::Install(RServices *services) {
  RServices *previous = services_;
  services_ = services ? services : &noServices_;
  return previous;
}

RCarMakers *RContext::Install(RCarMakers *makers) {
  RCarMakers *previous = carMakers_;
  carMakers_ = makers ? makers : &noCarMakers_;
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
  sceneView_ = &noSceneView_;
  trackView_ = &noTrackView_;
  raceView_ = &noRaceView_;
  replayRecorder_ = &noReplayRecorder_;
  networkView_ = &noNetworkView_;
  services_ = &noServices_;
  carMakers_ = &noCarMakers_;
}

void RContext::ConsolePrint(const char *fmt, ...) {
  va_list args;
  va_start(args, fmt);
  char line[1024];
  Format(line, fmt, args);
  va_end(args);
  services_->ConsolePrint(line);
}

void RContext::ConsoleAlert(const char *fmt, ...) {
  va_list args;
  va_start(args, fmt);
  char line[1024];
  Format(line, fmt, args);
  va_end(args);
  services_->ConsoleAlert(line);
}