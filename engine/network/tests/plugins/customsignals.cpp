// A whole-physics plug-in for the telemetry log's tests: it holds the car
// where the warp put it and offers its own output signals through IOCtl 1,
// as many as the test sets (TestSetSignals): the first two names have
// blanks, value i is the step count plus i.
#include "engine/car/rpluginrecords.h"

#include <cstdio>
#include <cstring>

namespace {

RPhysicsCustomSignals block;
char names[RPhysicsCustomSignals::MAX][16];
int steps = 0;

} // namespace

extern "C" {

int Version() { return 100; }
void Init() {}
void Stop() {}
void Restart() {}

// count signals, named where the block has room for names.
void TestSetSignals(int count) {
  block.count = count;
  for (int i = 0; i < RPhysicsCustomSignals::MAX; i++) {
    if (i == 0)
      snprintf(names[i], sizeof names[i], "tyre temp fl");
    else if (i == 1)
      snprintf(names[i], sizeof names[i], "oil pressure");
    else
      snprintf(names[i], sizeof names[i], "c%d", i);
    block.names[i] = names[i];
    block.values[i] = float(steps + i);
  }
}

int IOCtl(int code, void *argument) {
  if (code == 1 && argument) *static_cast<const void **>(argument) = &block;
  return 0;
}

void Step(void *, void *outBlock) {
  steps++;
  for (int i = 0; i < RPhysicsCustomSignals::MAX; i++) block.values[i] = float(steps + i);
  memset(outBlock, 0, sizeof(RPhysicsOutput));
}

bool GetError(void *) { return false; }
}
