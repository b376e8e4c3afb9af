// A partial-physics plug-in for the tests. It keeps what the host hands it
// and answers with what the test sets through its Test* exports, which the
// test reaches by opening the same library again.
// Built with every entry, with another interface version, and without
// EngineStep and AeroStep.
#include "engine/car/rpluginrecords.h"

#include <cstdint>
#include <cstdio>
#include <cstring>

namespace {

RPartialGlobal global;
RPartialStep step;
RPartialCarState carState;
int globalCalls, stepCalls, carCalls, engineCalls, aeroCalls;
float torque = 321;
int aeroCount = 1;
RPartialAeroEntry aeroEntry = {{1, 0.5f, 0.25f}, {-100, 0, 50}}; // z, x, y
int pendingTexts = 0;

} // namespace

extern "C" {

void GetPluginInfo(void *record) {
  static_cast<RPartialInfo *>(record)->version = PLUGIN_INFO_VERSION;
}
void GlobalSetState(void *record) {
  memcpy(&global, record, sizeof global);
  globalCalls++;
}
void StepSetState(void *record) {
  memcpy(&step, record, sizeof step);
  stepCalls++;
}
void CarSetState(void *record) {
  memcpy(&carState, record, sizeof carState);
  carCalls++;
  pendingTexts = 1;
}
#ifdef PLUGIN_STEPS
int EngineStep(void *, void *output) {
  *static_cast<float *>(output) = torque;
  engineCalls++;
  return 7;
}
void AeroStep(void *, void *output) {
  auto *out = static_cast<RPartialAero *>(output);
  out->n = aeroCount;
  const int n = aeroCount < 0 ? 0 : aeroCount > 10 ? 10 : aeroCount;
  for (int k = 0; k < n; k++) out->entry[k] = aeroEntry;
  aeroCalls++;
}
#endif
uint8_t DebugGetString(char *text, int size) {
  if (pendingTexts <= 0) return 0;
  pendingTexts--;
  snprintf(text, size_t(size), "car %d at %d ms", carState.carIndex, step.time);
  return 1;
}

// The test's side.
void TestSetTorque(float t) { torque = t; }
void TestSetAero(int count, float forceZ) {
  aeroCount = count;
  aeroEntry.force[0] = forceZ;
}
void TestRecords(RPartialGlobal *g, RPartialStep *s, RPartialCarState *c) {
  if (g) *g = global;
  if (s) *s = step;
  if (c) *c = carState;
}
int TestCount(const char *what) {
  if (!strcmp(what, "global")) return globalCalls;
  if (!strcmp(what, "step")) return stepCalls;
  if (!strcmp(what, "car")) return carCalls;
  if (!strcmp(what, "engine")) return engineCalls;
  if (!strcmp(what, "aero")) return aeroCalls;
  return -1;
}
}
