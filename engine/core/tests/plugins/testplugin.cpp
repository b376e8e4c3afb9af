// One plug-in library source, built several times with different exports
// (see the folder's CMakeLists.txt). Each call is counted; the tests read
// the counts through "Count".
#include <cstring>

namespace {
int initCalls, stepCalls, stopCalls, restartCalls, executeCalls;
[[maybe_unused]] void *lastRecord;
} // namespace

extern "C" {

int Count(const char *what) {
  if (!strcmp(what, "Init")) return initCalls;
  if (!strcmp(what, "Step")) return stepCalls;
  if (!strcmp(what, "Stop")) return stopCalls;
  if (!strcmp(what, "Restart")) return restartCalls;
  if (!strcmp(what, "Execute")) return executeCalls;
  return -1;
}

#ifdef PLUGIN_VERSION
int Version() { return PLUGIN_VERSION; }
#endif
#ifdef PLUGIN_INIT
void Init() { initCalls++; }
#endif
#ifdef PLUGIN_TYPE
const char *Type() { return PLUGIN_TYPE; }
#endif
#ifdef PLUGIN_EXECUTE
void *Execute(void *record) {
  executeCalls++;
  lastRecord = record;
  return &lastRecord;
}
#endif
#ifdef PLUGIN_STEP
void PLUGIN_STEP(void *input, void *output) {
  stepCalls++;
  *static_cast<int *>(output) = *static_cast<int *>(input) * 2;
}
#endif
#ifdef PLUGIN_PHYSICS_EXTRAS
void Stop() { stopCalls++; }
void Restart() { restartCalls++; }
bool GetError(void *record) {
  strcpy(static_cast<char *>(record) + 4, "wheel off");
  return true;
}
int IOCtl(int code, void *argument) {
  static int signals[3] = {2, 7, 8};
  if (code == 1) *static_cast<void **>(argument) = signals;
  return code * 10;
}
#endif
}
