// A whole-physics plug-in for the tests: it drives the car in a straight
// line along its heading at the warp, at a speed the test sets through the
// spare values. Input spares the test sets (the host overwrites 0..11):
//   20  speed, m/s (10 when 0)      21  gear (-1 reverse .. ; 3 when 0)
//   22  suspension length (0.25 when 0)
//   24  non-zero: a NaN in spare output 29      25  non-zero: an error text
// Built twice: version 100 and, refused by the host, version 99.
#include "engine/car/rpluginrecords.h"

#include <cmath>
#include <cstring>

namespace {

struct InitialCond { // what a warp hands over through IOCtl 2
  float position[3];
  float velocity[3];
  float rotation[9];
  int32_t gear;
  float rpm;
};
static_assert(sizeof(InitialCond) == 68);

InitialCond initial;
bool haveInitial = false;
bool started = false;
float start[3], heading[3], rotation[9];
double travelled = 0;
bool error = false;
int steps = 0;

} // namespace

extern "C" {

int Version() { return PLUGIN_VERSION; }
void Init() {}
void Stop() {}
void Restart() { started = false; }

int IOCtl(int code, void *argument) {
  if (code == 2 && argument) {
    memcpy(&initial, argument, sizeof initial);
    haveInitial = true;
    started = false;
  }
  return 0;
}

int StepCount() { return steps; }

void Step(void *inBlock, void *outBlock) {
  const auto *in = static_cast<const RPhysicsInput *>(inBlock);
  auto *out = static_cast<RPhysicsOutput *>(outBlock);
  steps++;
  if (!started) {
    // The warp's place and heading; without one the input's place, along X.
    const float identity[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};
    memcpy(start, haveInitial ? initial.position : in->initialPos, sizeof start);
    memcpy(rotation, haveInitial ? initial.rotation : identity, sizeof rotation);
    memcpy(heading, rotation, sizeof heading); // row 0: the car's forward axis
    travelled = 0;
    started = true;
  }
  const float speed = in->spare[20] != 0 ? in->spare[20] : 10;
  travelled += double(speed) * double(in->dt);
  memset(out, 0, sizeof *out);
  for (int i = 0; i < 3; i++) out->pos[i] = start[i] + heading[i] * float(travelled);
  out->vel[0] = speed; // in the warp's frame: straight ahead
  memcpy(out->m, rotation, sizeof out->m);
  out->engineRotVel = 300;
  out->gear = in->spare[21] != 0 ? int(in->spare[21]) : 3;
  out->steerTorque = 2;
  const float susp = in->spare[22] != 0 ? in->spare[22] : 0.25f;
  for (RPhysicsOutputWheel &w : out->wheel) {
    w.rotVel = speed / 0.3f;
    w.susp = susp;
    w.skid = 0.5f;
  }
  if (in->spare[24] != 0) out->spare[29] = NAN;
  error = in->spare[25] != 0;
}

bool GetError(void *record) {
  if (!error) return false;
  strcpy(static_cast<char *>(record) + 4, "wheel off");
  return true;
}
}
