/*
 * Loads a car's suspensions and wheels from text and steps only those wheels over flat ground. The
 * constructor writes the ini files, resets the global context, installs ground, clock and physics
 * world there, and only then loads the parts. The ground lives in static members that FlatGround
 * reads at each query, so a test can move or remove it between steps. As context and statics are
 * global, only one rig may live at a time.
 */
#include "wheelrig.h"
#include "rigcar.h"

#include "engine/car/rbody.h"
#include "engine/car/rsteer.h"
#include "engine/car/rsuspension.h"
#include "engine/car/rsurfaceinfo.h"
#include "engine/car/rwheel.h"
#include "engine/core/rcontext.h"
#include "engine/core/rflags.h"
#include "engine/core/rtime.h"
#include "vaska/rigid/pnewtonworld.h"
#include "vendax/core/qinfo.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>

namespace fs = std::filesystem;

float WheelRig::groundY = 0;
bool WheelRig::groundOn = true;
int WheelRig::queries = 0;
RSurfaceType *WheelRig::surface = nullptr;

// Four wheels at 0.8 m to each side, 1.2 m ahead and 1.3 m behind the centre
// of gravity, the front ones steered; a Magic Formula 5.2 tyre with plain
// peak forces and no aligning moment.
std::string WheelRig::DefaultIni() {
  std::string s = "car\n{\n  wheels=4\n}\n";
  // Even wheels get x=0.8 and odd ones -0.8; 0 and 1 are the front pair. Wheel 3 thus sits at
  // x=-0.8, z=-1.3 and is not steered.
  for (int i = 0; i < 4; i++) {
    const std::string n = std::to_string(i);
    s += "susp" + n + "\n{\n  x=" + (i % 2 ? "-0.8" : "0.8") +
         "\n  y=0.3\n  z=" + (i < 2 ? "1.2" : "-1.3") + "\n}\n";
    s += "wheel" + n + "\n{\n  radius=0.3\n  steering=" + (i < 2 ? "1" : "0") +
         "\n  pacejka\n  {\n    model=1\n    fz0=4000\n    r0=0.3\n    pcx1=1.65\n"
         "    pdx1=1.2\n    pkx1=20\n    pcy1=1.3\n    pdy1=1.0\n    pky1=-15\n"
         "    pky2=1.7\n  }\n}\n";
  }
  return s;
}

namespace {

// The rig's own track: flat ground, its height and make the test's.
class FlatGround final : public RNoTrackView {
public:
  bool Surface(const DVector3 &origin, const DVector3 &direction, RSurfaceInfo *out) override;
};
FlatGround flatGround;

bool FlatGround::Surface(const DVector3 &origin, const DVector3 &direction, RSurfaceInfo *out) {
  WheelRig::queries++;
  out->normal.Set(0, 1, 0);
  out->longGrip = 1;
  out->surface = WheelRig::surface;
  const float y0 = origin.y, y1 = origin.y + direction.y;
  // The direction's length is the ray's reach. Ground above the start or below the end is a miss,
  // so an upward ray always misses; a miss reports the ray's end and leaves t unwritten.
  if (!WheelRig::groundOn || direction.y == 0 || WheelRig::groundY > y0 || WheelRig::groundY < y1) {
    out->position = origin + direction;
    return false;
  }
  // Fraction of the ray up to the ground: from y=1 with direction y=-2 and the ground at 0, t is
  // 0.5.
  const float t = (WheelRig::groundY - y0) / direction.y;
  out->t = t;
  out->position = origin + direction * t;
  return true;
}

void WriteRigFile(const fs::path &p, const std::string &text) {
  fs::create_directories(p.parent_path());
  // The temporary stream closes at the end of the statement, so the text is on disk before a QInfo
  // opens the file.
  std::ofstream(p, std::ios::binary) << text;
}

} // namespace

WheelRig::WheelRig(const std::string &carIni) {
  WriteRigFile("data/cars/rig/car.ini", carIni);
  WriteRigFile("data/cars/default/car.ini", DefaultIni());

  RCTX->Reset();
  RCTX->flags |= RMF_STARTED;
  RCTX->car.maxForce = 100000;
  RCTX->env.gravity = 9.81f;
  RCTX->env.airDensity = 1.2f;
  // The manager's defaults of the switches the wheels read.
  RCTX->debugSwitches = RDBG_NO_CAMBER;
  RCTX->debugSwitches2 = RDBG2_SUSP_IMPLICIT | RDBG2_LIVE_RATE_SLOPE | RDBG2_MOVE_CG;
  RCTX->Install(&flatGround); // until the rig's Reset
  groundY = 0;
  groundOn = true;
  queries = 0;
  surface = nullptr;
  time_ = new RTime(nullptr);
  RCTX->time = time_;
  world_ = new PNewtonWorld(2);
  RCTX->newtonWorld = world_;

  car = NewRigCar("rig", 0);
  car->carIni = new QInfo("data/cars/rig/car.ini");
  car->defaultIni = new QInfo("data/cars/default/car.ini");
  // Keys the test leaves out come from DefaultIni(), so an empty carIni gives the whole default
  // car.
  car->carIni->SetFallback(car->defaultIni);
  car->wheelCount = car->carIni->GetInt("car.wheels", 4);
  for (int i = 0; i < car->wheelCount; i++) {
    char prefix[24];
    snprintf(prefix, sizeof prefix, "susp%d", i);
    car->susp[i]->Load(car->carIni, prefix);
  }
  for (int i = 0; i < car->wheelCount; i++) {
    char prefix[24];
    snprintf(prefix, sizeof prefix, "wheel%d", i);
    // The suspension, already loaded above, is attached before the wheel's own Load.
    car->wheel[i]->suspension = car->susp[i];
    car->wheel[i]->Load(car->carIni, prefix);
    car->susp[i]->wheel = car->wheel[i];
  }
  car->steer->Load(car->carIni, "steer");
  car->body->rotation = DMatrix3();
  car->body->position = DVector3(0, 1, 0);
}

WheelRig::~WheelRig() {
  // The car goes while the world and clock still exist; the clock goes last, after the context
  // that was given it is reset.
  delete car;
  delete world_;
  RCTX->Reset();
  delete time_;
}

void WheelRig::SetVelocity(const DVector3 &v) {
  car->body->velocity = v;
  // Converted with the present rotation: a test that turns the body must call this again.
  car->body->velocityBody = car->body->ConvertWorldToBodyDir(v);
}

void WheelRig::GroundAt(int i, float depth) {
  RWheel *w = car->wheel[i];
  w->CalcContactPoint();
  // A positive depth raises the ground above the contact point: contact at 0.40 and depth 0.02 put
  // it at 0.42.
  groundY = w->contactPointWorld.y + depth;
}

void WheelRig::Step() {
  const int n = car->wheelCount;
  if (quad)
    RWheel::EvaluateTires(car->wheel, n, quad);
  else
    for (int i = 0; i < n; i++) car->wheel[i]->EvaluateTire();
  // Each phase finishes for all wheels before the next begins, and the clock moves only after the
  // last, so every phase sees the same time.
  for (int i = 0; i < n; i++) car->susp[i]->CalcForces();
  for (int i = 0; i < n; i++) car->wheel[i]->CalcForces();
  for (int i = 0; i < n; i++) car->wheel[i]->PreIntegrate();
  for (int i = 0; i < n; i++) car->wheel[i]->Integrate();
  time_->AddSimTime(1);
}

void WheelRig::Run(int steps) {
  for (int i = 0; i < steps; i++) Step();
}
