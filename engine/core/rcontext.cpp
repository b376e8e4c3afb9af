/*
 * Holds the one context that the engine reaches through RCTX, and the slots through which parts
 * above the engine plug in. Each slot points either to an installed object or to a shared "none"
 * object, so code here can call through it without a null check. Install swaps a slot and hands
 * back what was there, and Reset returns everything to its defaults.
 */
#include "engine/core/rcontext.h"

#include <cstdarg>
#include <cstdio>

namespace {

RContext theContext;

// Formats into a console line; the console keeps its lines short anyway.
void Format(char (&line)[1024], const char *fmt, va_list args) {
  // Longer text is cut to 1023 characters and still ends in a zero.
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
RNoControlsHost RContext::noControlsHost_;

namespace {

// Null puts the "none" object back, so a slot is never empty.
template <typename T, typename None> T *Replace(T *&slot, T *object, None &none) {
  // Nothing is deleted: the caller keeps ownership of both objects. The result may be the "none"
  // object, which must not be deleted but can be installed again to restore the earlier state.
  T *previous = slot;
  slot = object ? object : &none;
  return previous;
}

} // namespace

// The argument's type picks the slot, so emptying one takes a typed null pointer; a bare nullptr
// would fit these overloads equally.
RSceneView *RContext::Install(RSceneView *view) { return Replace(sceneView_, view, noSceneView_); }
RTrackView *RContext::Install(RTrackView *view) { return Replace(trackView_, view, noTrackView_); }
RRaceView *RContext::Install(RRaceView *view) { return Replace(raceView_, view, noRaceView_); }
RReplayRecorder *RContext::Install(RReplayRecorder *recorder) {
  return Replace(replayRecorder_, recorder, noReplayRecorder_);
}
RNetworkView *RContext::Install(RNetworkView *view) {
  return Replace(networkView_, view, noNetworkView_);
}
RServices *RContext::Install(RServices *services) {
  return Replace(services_, services, noServices_);
}
RCarMakers *RContext::Install(RCarMakers *makers) {
  return Replace(carMakers_, makers, noCarMakers_);
}
RControlsHost *RContext::Install(RControlsHost *host) {
  return Replace(controlsHost_, host, noControlsHost_);
}

// Only forgets the pointers. Whatever they point to must be deleted by its owner, before or after
// this call.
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
  // Taken by reference, so the array's own entries are cleared and not copies.
  for (RAudioset *&s : surfaceSounds) s = nullptr;
  applicationKind = 0;
  monitors = 0;
  flags = 0;
  debugSwitches = debugSwitches2 = 0;
  stepPhase = 0;
  carsLoaded = 0;
  multiviewSlave = false;
  autoJoinSlave = false;
  car = RCarValues{};
  rules = RRuleValues{};
  env = REnvValues{};
  controls = RControlValues{};
  race = RRaceValues{};
  levels = RLevelValues{};
  // The "none" objects and not null, because calls such as ConsolePrint go through their slot
  // unchecked.
  sceneView_ = &noSceneView_;
  trackView_ = &noTrackView_;
  raceView_ = &noRaceView_;
  replayRecorder_ = &noReplayRecorder_;
  networkView_ = &noNetworkView_;
  services_ = &noServices_;
  carMakers_ = &noCarMakers_;
  controlsHost_ = &noControlsHost_;
}

void RContext::ConsolePrint(const char *fmt, ...) {
  va_list args;
  va_start(args, fmt);
  char line[1024];
  Format(line, fmt, args);
  va_end(args);
  // The services receive finished text, so the variable arguments end here.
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
