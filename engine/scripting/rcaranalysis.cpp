// The damper and wheel report of "analyse": what the focus car's dampers
// give at a few piston speeds, and how each tyre's spring and damping make it
// ring.
#include "engine/car/rcar.h"
#include "engine/car/rsuspension.h"
#include "engine/car/rwheel.h"
#include "engine/core/rsteplock.h"
#include "engine/scripting/rcarsetupcommands.h"
#include "engine/scripting/rconsole.h"
#include "vendax/core/stream.h"

#include <cmath>
#include <cstdio>
#include <cstring>

namespace {

// The damper's force at 0.1 .. 0.5 m/s; the piston keeps the last speed.
void WriteDamper(FILE *f, RSuspension *s, int i) {
  fprintf(f, "Damper %d, bumprate %.2f (%s), reboundrate %.2f (%s)\n", i, double(s->bumpRate),
          RSuspension::GetDampFuncName(s->bumpFunction), double(s->reboundRate),
          RSuspension::GetDampFuncName(s->reboundFunction));
  static const char *const FORMATS[] = {"Force @ %.1fm/s: %.2fN (soft rolling body)\n",
                                        "Force @ %.1fm/s: %.2fN (fast bumps)\n",
                                        "Force @ %.1fm/s: %.2fN\n", "Force @ %.1fm/s: %.2fN\n",
                                        "Force @ %.1fm/s: %.2fN (hard bumps)\n"};
  for (int k = 0; k < 5; k++) {
    s->velocity = float(k + 1) * 0.1f;
    const float force = s->CalcDamperForce();
    fprintf(f, FORMATS[k], double(s->velocity), double(-force));
  }
  fprintf(f, "\n");
}

// The tyre as a mass on a damped spring; every value a float, as the car
// keeps them.
void WriteWheel(FILE *f, const RWheel *w, int i) {
  const float m = w->mass, k = w->tireRate, c = w->tireDamping;
  const float omega = sqrtf(k / m);
  const float cc = 2 * m * omega;
  const float r = c / cc;
  const float damped = sqrtf(1 - r * r) * omega;
  const float resonant = sqrtf(1 - 2 * r * r) * omega;
  fprintf(f, "Wheel %d: mass %.2f kg, tirerate %.1f\n", i, double(m), double(k));
  fprintf(f, "  - undamped angular frequency (sqrt(k/m)) = %.4f Hz\n", double(omega));
  fprintf(f, "  - damped angular frequency = %.4f Hz\n", double(damped));
  fprintf(f, "  - resonant frequency = %.4f Hz (if underdamped, damping ratio must be <0.7)\n",
          double(resonant));
  fprintf(f, "  - damping (%.2f) gives damping ratio of %.3f\n", double(c), double(r));
  fprintf(f, "  - critical damping of 1.0 would mean tire_damping=%.3f\n", double(cc));
  const char *state = r > 0.99f ? "overdamped" : r < 0.99f ? "underdamped" : "~critically damped";
  fprintf(f, "  - tire is thus currently %s\n", state);
  fprintf(f, "\n");
}

} // namespace

bool vkWriteCarAnalysis(RCar *car, const char *what, const char *path) {
  FILE *f = qfopen(path, "w");
  if (!f) return false;
  fprintf(f, "Velkor Analysis\n==============\n\n");
  fprintf(f, "Velkor (v%s) running at 1000Hz\n\n", VK_ENGINE_VERSION);
  const bool all = strcmp(what, "all") == 0;
  if (all || strcmp(what, "dampers") == 0) {
    fprintf(f, "Damper analysis\n\n");
    // The front and the rear damper; a car without a rear pair has only the first.
    RStepLock lock;
    for (int i : {0, 2})
      if (i < car->wheelCount && car->susp[i]) WriteDamper(f, car->susp[i], i);
    fprintf(f, "\n");
  }
  if (all || strcmp(what, "wheels") == 0) {
    fprintf(f, "Wheels analysis\n\n");
    for (int i = 0; i < car->wheelCount; i++)
      if (car->wheel[i]) WriteWheel(f, car->wheel[i], i);
    fprintf(f, "\n");
  }
  const bool written = !ferror(f);
  qfclose(f);
  return written;
}
