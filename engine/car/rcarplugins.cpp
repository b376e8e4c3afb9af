// Where the car meets its outside physics: the step through a whole-physics
// plug-in and the output it writes into the car, a state from outside, and
// the state records of the partial-physics plug-in. Nothing here allocates;
// the messages come only on the step that fails, after which no plug-in
// steps.
#include "engine/car/rcar.h"

#include "engine/car/rbody.h"
#include "engine/car/rengine.h"
#include "engine/car/rgearbox.h"
#include "engine/car/rinternalphysics.h"
#include "engine/car/rpartialphysics.h"
#include "engine/car/rrobotbase.h"
#include "engine/car/rsteer.h"
#include "engine/car/rsuspension.h"
#include "engine/car/rtelemetry.h"
#include "engine/car/rwheel.h"
#include "engine/core/rcontext.h"
#include "engine/core/rplugin.h"
#include "vaska/rigid/pnewtonbody.h"
#include "vendax/core/log.h"

#include <cmath>
#include <cstring>

namespace {

// Moves state between the car and outside physics through fixed records. For a whole-physics
// plug-in the path is input record, plug-in step, error check, then ApplyPhysicsOutput, which
// writes body, engine, gearbox, suspension and wheels; a failed step leaves before that last
// write. ApplyExternalState does a similar job from a flat float array and ends with the frame's
// work. In the other direction, FillPartialPhysicsState describes this car and a sorted list of
// the others. Axis order and matrix layout differ between the sides, so vectors and matrices are
// converted on the way.
constexpr float OWN_KEY = 1e8f; // the car itself sorts after every other

void Copy3(float out[3], const DVector3 &v) {
  out[0] = v.x;
  out[1] = v.y;
  out[2] = v.z;
}

// The record holds w first, then x, y and z.
void Copy4(float out[4], const DQuaternion &q) {
  out[0] = q.w;
  out[1] = q.x;
  out[2] = q.y;
  out[3] = q.z;
}

int32_t CarBits(const RCar *c) {
  return (c->IsAI() ? RPartialCarState::AI : 0) |
         (c->IsNetworkCar() ? RPartialCarState::NETWORK : 0);
}

} // namespace

void RCar::StepPhysicsPlugin() {
  // One plug-in's failure sets a state shared through the context, so this check comes before any
  // record is touched.
  if (RCTX->IsPhysicsFailed() || !extPhysics) return;
  RInternalPhysics &x = *extPhysics;
  x.FillInput(&x.input);
  if (x.flags & RInternalPhysics::DEBUG_INPUT) x.DumpInput(&x.input);
  physicsPlugin->Step(&x.input, &x.output);
  char error[260] = {};
  bool failed = false;
  if (physicsPlugin->GetError(error) && error[4]) {
    // The plug-in may have filled the whole buffer, so the text is ended here before it is
    // printed.
    error[sizeof error - 1] = 0;
    RCTX->ConsolePrint("Phyplugin says: %s\n", error + 4);
    qerr("Dynaxo/DLL plugin error: %s\n", error + 4);
    failed = true;
  } else {
    if (x.flags & RInternalPhysics::DEBUG_OUTPUT) x.DumpOutput(&x.output);
    // An output that ApplyOutput turns down counts as a failure just like a reported error.
    failed = !x.ApplyOutput(&x.output);
  }
  if (failed) {
    // Every plug-in car stops until the runner clears the flag.
    RCTX->ReportPhysicsError();
    RCTX->SaveLogRun();
    return;
  }
  // Dumped a second time so that the log also shows the record as ApplyOutput left it.
  if (x.flags & RInternalPhysics::DEBUG_OUTPUT_POST) x.DumpOutput(&x.output);
  ApplyPhysicsOutput(&x.output);
  for (int i = 0; i < wheelCount; i++) wheel[i]->UpdateRotation();
}

void RCar::ApplyPhysicsOutput(const RPhysicsOutput *o) {
  if (!body) return;
  // The position goes first, because SetRotationMatrix below copies body->position into the matrix
  // it hands to the Newton body.
  body->SetPosition(DVector3(o->pos[0], o->pos[1], o->pos[2]));
  engine->rotationV = o->engineRotVel;
  if (o->spare[0] != 0)
    engine->flags |= REngine::SPEED_LIMITER;
  else
    engine->flags &= ~REngine::SPEED_LIMITER;
  gearbox->SetGear(o->gear);
  for (int i = 0; i < 3; i++) telemetry->acc[i] = o->acc[i];
  if (ffDampingFilter) ffDampingFilter->value = o->steerTorque;
  telemetry->ffForce = o->steerTorque;
  SetVelocity(DVector3(o->vel[0], o->vel[1], o->vel[2]));
  DMatrix3 m;
  memcpy(m.m, o->m, sizeof m.m);
  // Only the matrix changes its axis order here; position and velocity are taken as they stand in
  // the record.
  m.TransposeCycleAxes();
  SetRotationMatrix(m);
  // The record has a fixed number of wheels, so a car with more keeps its own values for the rest.
  const int n = wheelCount < RPhysicsOutput::WHEELS ? wheelCount : RPhysicsOutput::WHEELS;
  for (int w = 0; w < n; w++) {
    susp[w]->length = o->wheel[w].susp;
    wheel[w]->UpdateCentreY();
    wheel[w]->rotV = o->wheel[w].rotVel;
    wheel[w]->skidLat = o->wheel[w].skid;
  }
}

// The array must hold at least 28 floats: velocity from 4, acceleration from 7, angular
// acceleration from 10, engine speed at 22, steering torque at 23 and gear at 27. Position and
// orientation are not set here.
void RCar::ApplyExternalState(const float *state) {
  if (!state || !body) return;
  // Three words of the record from the plug-in's axis order into the car's.
  auto vector = [state](int first) {
    float a = state[first], b = state[first + 1], c = state[first + 2];
    vkCycleAxes(a, b, c);
    return DVector3(a, b, c);
  };
  SetVelocity(vector(4));
  const DVector3 acc = vector(7), angAcc = vector(10);
  telemetry->acc[0] = acc.x, telemetry->acc[1] = acc.y, telemetry->acc[2] = acc.z;
  telemetry->angAcc[0] = angAcc.x, telemetry->angAcc[1] = angAcc.y, telemetry->angAcc[2] = angAcc.z;
  int32_t gear;
  // The gear is stored as integer bits in a float slot. Converting the float would lose it: the
  // bits of 2 read as about 2.8e-45, which converts to 0.
  memcpy(&gear, &state[27], sizeof gear);
  if (gearbox) gearbox->SetGear(gear);
  if (engine) engine->rotationV = state[22];
  if (ffDampingFilter) ffDampingFilter->value = state[23];
  telemetry->ffForce = state[23];
  PostStep();
}

// Sets matrix, quaternion and Newton body together so that they agree. The position must already
// be up to date.
void RCar::SetRotationMatrix(const DMatrix3 &m) {
  if (!body) return;
  body->rotation = m;
  body->orientation.FromMatrix(m);
  float m4[16] = {};
  // From rows to columns: row 0, column 1 moves from m.m[1] to m4[4], and the translation goes
  // into 12 to 14.
  for (int row = 0; row < 3; row++)
    for (int col = 0; col < 3; col++) m4[4 * col + row] = m.m[3 * row + col];
  m4[12] = body->position.x;
  m4[13] = body->position.y;
  m4[14] = body->position.z;
  m4[15] = 1;
  if (body->newtonBody) body->newtonBody->SetMatrix(m4);
}

namespace {

// Across the road at a car's wheels 0 and 1, scaled by the road's width at
// its node of the given AI line; 0 without a line or outside it.
float Lateral(const RCar *c, const RRobotBase *line) {
  if (!line || line->GetLineCount() <= 0 || c->wheelCount < 2) return 0;
  const int node = c->GetTrackNode();
  if (node < 0 || node >= line->GetLineCount()) return 0;
  // The mean of the two wheels stands for the car: u of 0.2 and 0.4 on a width of 10 gives 3.
  const float u = (c->wheel[0]->surfaceInfo.u + c->wheel[1]->surfaceInfo.u) * 0.5f;
  return u * line->GetLineWidth(node);
}

float Lon(const RCar *c) { return c->telemetry ? c->telemetry->longDistanceLap : 0; }

} // namespace

void RCar::FillPartialPhysicsState(RPartialCarState *r) {
  r->carIndex = index;
  r->flags = CarBits(this);
  memset(r->name, 0, sizeof r->name);
  // One byte less than the field, so the zeroed last byte still ends a name that is cut.
  strncpy(r->name, shortName.GetCString(), sizeof r->name - 1);
  r->lat = Lateral(this, robot);
  r->lon = Lon(this);
  if (body) {
    Copy3(r->position, body->position);
    Copy3(r->velocity, body->velocity);
    Copy4(r->orientation, body->orientation);
  }
  // Radians per second to revolutions per minute: 104.72 gives about 1000.
  r->rpm = engine ? engine->rotationV / 6.28319f * 60 : 0;
  r->throttle = RCTX->GetControlRawValue(RCTL_THROTTLE);
  r->brake = RCTX->GetControlRawValue(RCTL_BRAKES);
  r->clutch = RCTX->GetControlRawValue(RCTL_CLUTCH);
  const int n = wheelCount;
  const int m = n < RPartialCarState::WHEELS ? n : RPartialCarState::WHEELS;
  float loads = 0;
  for (int i = 0; i < m; i++) loads += wheel[i]->load;
  // Keeps the division below from dividing by zero when no wheel carries load.
  if (loads < 0.1f) loads = 0.1f;
  float cgHgt = 0;
  for (int i = 0; i < m; i++) {
    const float h = susp[i]->length + wheel[i]->surfaceInfo.contact + wheel[i]->radius;
    r->suspHgt[i] = h;
    r->wheelAngle[i] = wheel[i]->steerAngle;
    // A wheel counts for less the more load it carries. With four wheels an even share of 0.25
    // weighs 0.25, while a share of 0.4 weighs only 0.1.
    cgHgt += (2.0f / float(n) - wheel[i]->load / loads) * (cg.y + h);
  }
  r->cgHgt = cgHgt;
  FillPartialPhysicsOpponents(r);
}

void RCar::FillPartialPhysicsOpponents(RPartialCarState *r) {
  enum { MAX_SCENE = RRaceValues::MAX_CARS };
  int order[MAX_SCENE];
  float key[MAX_SCENE];
  int count = RCTX->GetCarCount();
  if (count > MAX_SCENE) count = MAX_SCENE;
  int used = 0;
  for (int i = 0; i < count; i++) {
    const RCar *c = RCTX->GetCar(i);
    if (!c) continue;
    order[used] = i;
    // Others sort by the size of their lap distance; the car's own key puts it last.
    key[used] = c == this ? OWN_KEY : fabsf(Lon(c));
    used++;
  }
  // An exchange sort: each place takes every later smaller key in turn, so
  // equal keys reach the plug-in in the order it has always seen them.
  for (int i = 0; i < used; i++)
    for (int j = i + 1; j < used; j++)
      if (key[j] < key[i]) {
        const float k = key[i];
        key[i] = key[j];
        key[j] = k;
        const int o = order[i];
        order[i] = order[j];
        order[j] = o;
      }
  int out = 0;
  // Since the car itself is last, it takes up a place in the walk only when there is room. With
  // three cars the walk is three long and two opponents come out.
  const int walk = used < RPartialCarState::MAX_OPPONENTS ? used : RPartialCarState::MAX_OPPONENTS;
  for (int i = 0; i < walk; i++) {
    const RCar *c = RCTX->GetCar(order[i]);
    if (c == this) continue;
    RPartialOpponent &o = r->opponent[out++];
    o.carIndex = c->index;
    o.flags = CarBits(c);
    o.lon = Lon(c);
    o.lat = Lateral(c, robot);
    if (c->body) {
      Copy3(o.position, c->body->position);
      Copy3(o.velocity, c->body->velocity);
      Copy4(o.orientation, c->body->orientation);
    } else {
      // The record is reused from step to step, so a car without a body has to clear what an
      // earlier one left in the slot.
      memset(o.position, 0, sizeof o.position);
      memset(o.velocity, 0, sizeof o.velocity);
      Copy4(o.orientation, DQuaternion());
    }
  }
  // Slots from this count on may hold old data, so a reader must stop here.
  r->opponentCount = out;
}
