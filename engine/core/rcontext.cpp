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

void RContext::Reset() {
  info = nullptr;
  language = nullptr;
  time = nullptr;
  parameterRoot = nullptr;
  newtonWorld = nullptr;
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
  hooks = RContextHooks{};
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

int RContext::GetCarCount() const { return hooks.sceneCarCount ? hooks.sceneCarCount() : 0; }

RCar *RContext::GetCar(int index) const { return hooks.sceneCar ? hooks.sceneCar(index) : nullptr; }

RCar *RContext::GetFocusCar() const {
  return hooks.sceneFocusCar ? hooks.sceneFocusCar() : nullptr;
}

RCar *RContext::GetLocalCar() const {
  return hooks.sceneLocalCar ? hooks.sceneLocalCar() : nullptr;
}

bool RContext::QuerySurface(const DVector3 &origin, RSurfaceInfo *out) const {
  return hooks.trackSurface && hooks.trackSurface(origin, out);
}
