/*
 * Runs the wipers from one shared clock: NextMode picks the mode, and Update turns the time since
 * startTime into a phase, the phase into a blade angle, and the angle into a model transform that
 * follows the body. The mode, the stop request and the pause belong to all wipers together, while
 * each wiper keeps its own angle and direction. Load must have set count before Update moves
 * anything.
 */
#include "engine/car/rwipers.h"

#include "engine/car/rbody.h"
#include "engine/car/rcar.h"
#include "engine/car/rmodel.h"
#include "engine/car/rnumberedname.h"
#include "engine/core/rcontext.h"
#include "engine/core/rflags.h"
#include "engine/core/rtime.h"
#include "vendax/core/log.h"
#include "vendax/core/qinfo.h"
#include "world/scene/worldtransformationnode.h"

#include <cmath>
#include <cstdio>

namespace {
constexpr float DEGREES = 57.29578f;
}

// Models are made for all MAX_WIPERS slots, whatever count later says, so Load can fill any slot
// and the destructor deletes them all.
RWipers::RWipers(RCar *car_) : car(car_) {
  for (int i = 0; i < MAX_WIPERS; i++) {
    char name[24];
    RNumberedName(name, sizeof name, "wiper", i);
    wiper[i].model = new RModel(name, car, 0);
  }
}

RWipers::~RWipers() {
  for (Wiper &w : wiper) delete w.model;
}

bool RWipers::Load(QInfo *info, const char *prefix) {
  const char *p = prefix ? prefix : "wipers";
  char key[128];
  snprintf(key, sizeof key, "%s.count", p);
  count = info->GetInt(key, 0);
  if (count < 0 || count > MAX_WIPERS) {
    qwarn("RWipers:Load(); %s=%d, only %d supported", key, count, int(MAX_WIPERS));
    count = MAX_WIPERS;
  }
  for (int i = 0; i < count; i++) {
    Wiper &w = wiper[i];
    char base[96];
    snprintf(base, sizeof base, "%s.wiper%d", p, i);
    // The table ties each key to its field in this wiper. A missing key reads as 0, so the
    // defaults in the struct do not survive loading.
    const struct {
      const char *name;
      float *value;
    } keys[] = {{"x", &w.x},
                {"y", &w.y},
                {"z", &w.z},
                {"xa", &w.xa},
                {"min_angle", &w.minAngle},
                {"max_angle", &w.maxAngle}};
    for (const auto &k : keys) {
      snprintf(key, sizeof key, "%s.%s", base, k.name);
      *k.value = info->GetFloat(key, 0);
    }
    if (RCTX->debugSwitches2 & RDBG2_MOVE_CG) {
      w.x -= car->cgShift.x, w.y -= car->cgShift.y, w.z -= car->cgShift.z;
    }
    // The model's keys sit under "<prefix>.wiper<i>.model".
    char sub[96];
    snprintf(sub, sizeof sub, "%s", base);
    // The mount carries the centre-of-gravity shift; the model must not again.
    if (!w.model->Load(info, sub, nullptr, 1)) qwarn("Can't load wiper 3D model %d", i);
  }
  return true;
}

void RWipers::Update() {
  const int now = RSimNow();
  // Without wipers the loop below never runs, and a stop request would stay pending for good.
  if (count == 0 && stopping) {
    mode = OFF;
    stopping = false;
  }
  for (int i = 0; i < count; i++) {
    Wiper &w = wiper[i];
    DMatrix4 B;
    B.SetIdentity();
    const RBody *body = car->body;
    if (body) {
      const DMatrix3 &R = body->rotation;
      // The body's matrix is stored by rows with three to a row, the node's by columns with four,
      // hence the swapped indices; elements 12 to 14 hold the position.
      for (int row = 0; row < 3; row++)
        for (int col = 0; col < 3; col++) B.m[4 * col + row] = R.m[3 * row + col];
      const DVector3 t = body->ConvertBodyToWorldPos(DVector3(w.x, w.y, w.z));
      B.m[12] = t.x, B.m[13] = t.y, B.m[14] = t.z;
    }
    DMatrix4 tilt;
    tilt.FromEuler(0, -w.xa / DEGREES, 0);
    B.PostMultiply(tilt);

    float phi = 0, a = 0;
    if (mode != OFF) {
      // 250 ms gives a phase of 0.5, or 1.0 in FAST. The absolute sine makes one sweep out and
      // back per pi of phase, about 1571 ms, or half that in FAST.
      phi = float(now - startTime) * 0.002f;
      if (mode == FAST) phi *= 2;
      if (mode == INTERVAL && pause > 0) {
        if (phi < pause) {
          phi = 0;
        } else {
          phi = 0;
          startTime = now;
          pause = 0;
        }
      }
      a = fabsf(sinf(phi));
    }
    // With limits of 10 and 100 degrees and a at 0.5, the target is 55 degrees, about 0.96 rad.
    const float target = (w.minAngle + (w.maxAngle - w.minAngle) * a) / DEGREES;
    // An unchanged angle counts as the return direction, so a resting wiper has -1.
    const float t = target - w.angle > 0 ? 1.0f : -1.0f;
    if (t != w.direction) {
      // Only a change of direction is acted on, so a stop asked for during a return stroke waits
      // for the next one.
      if (stopping && t < 0) {
        mode = OFF;
        stopping = false;
      } else if (!stopping && mode == INTERVAL && t < 0) {
        pause = phi + 2;
      }
    }
    w.direction = t;
    w.angle = target;
    DMatrix4 sweep;
    sweep.FromEuler(0, 0, w.angle);
    B.PostMultiply(sweep);
    if (w.model->IsLoaded() && w.model->transformNode) w.model->transformNode->local = B;
  }
}

// The clock is restarted only on leaving OFF. From FAST the mode stays as it is and just the
// request is set; Update does the switching off.
void RWipers::NextMode() {
  switch (mode) {
    case OFF:
      mode = INTERVAL;
      startTime = RSimNow();
      break;
    case INTERVAL:
      mode = NORMAL;
      break;
    case NORMAL:
      mode = FAST;
      break;
    default:
      stopping = true;
      break;
  }
}

const char *RWipers::GetModeName(int m) {
  switch (m) {
    case OFF:
      return "Off";
    case INTERVAL:
      return "Interval";
    case NORMAL:
      return "Normal";
    case FAST:
      return "Fast";
    default:
      return "<wiper_mode_unknown>";
  }
}
