// The default car every car falls back on, and the sample car "coupe": a
// front-engined, rear-driven passenger coupe of about 1.3 t and 140 kW.
// Each is a folder under data/cars with its car.ini; the coupe adds its
// torque curve and its body model (a hull of two boxes, written by the DOF
// writer).
//
// Body axes: x to the left side (wheels 0 and 2), y up, z forward. The body's
// origin lies at the height of the suspension mounts.
#include "enginedata.h"
#include "samplemodels.h"

#include "vendax/core/log.h"

#include <cstdio>
#include <filesystem>
#include <string>

namespace {

struct CarPlan {
  const char *folder, *name, *id;
  float bodyMass, engineMass;
  float cg[3];
  float trackHalf, frontZ, rearZ; // suspension mounts
  float springFront, springRear;
  float maxBraking, brakeFront; // braking factor of a front wheel; the rear takes 1 - it
  float clutchTorque;
  bool withModel;
};

// A plausible passenger tyre as a Pacejka 89 set, Fz in kN, slip in degrees
// and percent: friction about 1.02 sideways and 1.07 lengthways at 4 kN,
// falling slowly with load; cornering stiffness about 74 kN/rad there; the
// force past the peak falls slowly, to about 0.9 of it when locked. No
// camber terms, so camber neither raises nor turns the forces.
const char *const TYRE = R"(    model=0
    a0=1.4
    a1=-20
    a2=1100
    a3=1400
    a4=6
    a5=0
    a6=0
    a7=0.5
    a8=0
    a9=0
    a10=0
    a111=0
    a112=0
    a12=0
    a13=0
    b0=1.4
    b1=-20
    b2=1150
    b3=0
    b4=230
    b5=0
    b6=0
    b7=0
    b8=0.5
    b9=0
    b10=0
    b11=0
    b12=0
    c0=2.4
    c1=-2.5
    c2=-5
    c3=0
    c4=-3
    c5=0
    c6=0
    c7=0
    c8=0
    c9=0
    c10=0
    c11=0
    c12=0
    c13=0
    c14=0
    c15=0
    c16=0
    c17=0
    optimal_slipratio=0.1
    optimal_slipangle=0.12
)";

// The coupe's body and cabin, in the body's axes.
const SampleBox BODY = {{-0.88f, -0.15f, -2.15f}, {0.88f, 0.5f, 2.15f}};
const SampleBox CABIN = {{-0.72f, 0.5f, -1.1f}, {0.72f, 1.0f, 0.7f}};

std::string F(float v) {
  char text[32];
  snprintf(text, sizeof text, "%g", double(v));
  return text;
}

std::string Wheel(const CarPlan &c, int i) {
  const bool front = i < 2;
  std::string out = "wheel" + std::to_string(i) + "\n{\n";
  out += "  mass=20\n  inertia=1.0\n  radius=0.31\n  width=0.205\n";
  out += "  tire_rate=200000\n  tire_damping=300\n";
  out += "  max_braking=" + F(c.maxBraking) + "\n";
  out += "  braking_factor=" + F(front ? c.brakeFront : 1 - c.brakeFront) + "\n";
  out += "  rolling_coeff=0.012\n";
  out += std::string("  steering=") + (front ? "1" : "0") + "\n";
  out += "  lock=35\n";
  out += std::string("  powered=") + (front ? "0" : "1") + "\n";
  out += "  pacejka\n  {\n" + std::string(TYRE) + "  }\n";
  if (c.withModel) out += CoupeWheelLooks();
  out += "}\n";
  return out;
}

std::string Suspension(const CarPlan &c, int i) {
  const bool front = i < 2;
  const float x = i % 2 ? -c.trackHalf : c.trackHalf;
  std::string out = "susp" + std::to_string(i) + "\n{\n";
  out += "  x=" + F(x) + "\n  y=0\n  z=" + F(front ? c.frontZ : c.rearZ) + "\n";
  out += "  restlen=0.3\n  minlen=0.12\n  maxlen=0.42\n";
  out += "  k=" + F(front ? c.springFront : c.springRear) + "\n";
  out += "  bumpstop_len=0.03\n  bumpstop_k=80000\n";
  out += "  bump_rate=2600\n  bump_max=2600\n  rebound_rate=3200\n  rebound_max=3200\n";
  out += "}\n";
  return out;
}

// Chassis damage: a 2 m/s knock against the track costs 0.2, a minute
// heals 0.6; the paint takes dents up to 20 pixels wide.
std::string Damage() {
  return "damage\n{\n  chassis\n  {\n    speed_factor=0.00001\n    force_factor=0.00001\n"
         "    damage_factor=1\n    fade=0.00001\n"
         "    texture_damage\n    {\n      enable=1\n      dent_factor=0.6\n      "
         "dent_linearity=1\n"
         "      radius_factor=20\n      radius_min=1\n      uv_randomness=0\n    }\n  }\n}\n";
}

// The body's paint: its texture keeps its pixels in memory, uncompressed,
// so impacts can dent it.
const char *const CAR_SHADERS =
    "; Made by datamaker.\nshader_paint\n{\n  layer0\n  {\n    map=paint.tga\n"
    "    compression=0\n    pbo=1\n  }\n}\n";

// The coupe's first three views. A fixed camera turns with the car
// (follow.*) and is placed by its target, which the view subtracts after
// turning: looking ahead (angle.y 180), its eye sits at the target's x and
// z and minus its y in the car's frame. The chase camera's eye and target
// ride on springs 6 m behind and 1.8 m above the car.
std::string Cameras() {
  std::string out;
  out += "camera0\n{\n  name=cockpit\n  model=1\n  fov=70\n";
  out += "  offset\n  {\n    x=0.35\n    y=-0.85\n    z=-1.2\n  }\n";
  out += "  offset_to\n  {\n    x=0.35\n    y=-0.85\n    z=0\n  }\n";
  out += "  angle\n  {\n    y=180\n  }\n";
  out += "  follow\n  {\n    pitch=1\n    yaw=1\n    roll=1\n  }\n}\n";
  out += "camera1\n{\n  name=chase\n  fov=55\n";
  out += "  offset\n  {\n    x=0\n    y=1.8\n    z=-6\n  }\n";
  out += "  offset_to\n  {\n    x=0\n    y=0.8\n    z=0\n  }\n";
  out += "  src\n  {\n    k=60\n    mass=1\n    damping=12\n    maxdist=3\n  }\n";
  out += "  dst\n  {\n    k=0\n    mass=1\n    damping=10\n    maxdist=10\n  }\n}\n";
  out += "camera2\n{\n  name=wheel\n  fov=60\n";
  out += "  offset\n  {\n    x=0.95\n    y=-0.35\n    z=-1.6\n  }\n";
  out += "  offset_to\n  {\n    x=0.95\n    y=-0.35\n    z=0\n  }\n";
  out += "  angle\n  {\n    y=180\n  }\n";
  out += "  follow\n  {\n    pitch=1\n    yaw=1\n    roll=1\n  }\n}\n";
  return out;
}

std::string CarIni(const CarPlan &c) {
  std::string out;
  out += "car\n{\n";
  out += std::string("  name=") + c.name + "\n  id=" + c.id + "\n  version=100\n";
  out += "  cg\n  {\n    x=" + F(c.cg[0]) + "\n    y=" + F(c.cg[1]) + "\n    z=" + F(c.cg[2]) +
         "\n  }\n";
  out += "  wheels=4\n";
  if (c.withModel) out += "  shadow\n  {\n    width=2.2\n    length=5\n  }\n";
  out += "}\n";
  out += "body\n{\n  mass=" + F(c.bodyMass) + "\n";
  out += "  inertia\n  {\n    x=1800\n    y=2000\n    z=480\n  }\n";
  if (c.withModel) {
    // The collision box is the body below the cabin, where coupes touch:
    // the cabin stands 0.16 m in from either side, so a box as wide as the
    // body up to the roof met a car alongside half a metre too high. The
    // box is found in the model's axes and used about the centre of
    // gravity, so it moves back by the centre of gravity's offset.
    const float modelMiddle = 0.5f * (BODY.min[1] + CABIN.max[1]),
                bodyMiddle = 0.5f * (BODY.min[1] + BODY.max[1]);
    out += "  width=" + F(BODY.max[0] - BODY.min[0]) +
           "\n  height=" + F(BODY.max[1] - BODY.min[1]) +
           "\n  length=" + F(BODY.max[2] - BODY.min[2]) + "\n  manual_box=1\n";
    out += "  box_offset=" + F(0 - c.cg[0]) + " " + F(bodyMiddle - modelMiddle - c.cg[1]) + " " +
           F(0 - c.cg[2]) + "\n";
    out += "  model\n  {\n    file=body.dof\n  }\n  model_collide\n  {\n    material=car\n  }\n";
    const char *lights[][2] = {{"model_light_l", "light_l.dof"},
                               {"model_light_r", "light_r.dof"},
                               {"model_braking_l", "braking_l.dof"},
                               {"model_braking_r", "braking_r.dof"}};
    for (const auto &l : lights)
      out += std::string("  ") + l[0] + "\n  {\n    file=" + l[1] + "\n  }\n";
  } else {
    out += "  width=1.76\n  height=1.2\n  length=4.3\n";
  }
  out += "}\n";
  if (c.withModel)
    out += "aero\n{\n  body\n  {\n    center=0 0 0\n    cx=0.32\n    cy=0\n    cz=0\n    "
           "area=2.0\n  }\n}\n";
  out += "engine\n{\n  mass=" + F(c.engineMass) + "\n";
  out += "  max_rpm=7000\n  idle_rpm=900\n  stall_rpm=500\n  start_rpm=700\n";
  out += "  max_torque=1\n  curve_torque=torque.crv\n";
  out += "  inertia\n  {\n    engine=0.15\n  }\n";
  out += "  braking_coeff=0.6\n  braking_offset=4\n";
  out += "  starter_torque=60\n  start_stalled=0\n";
  out += "  autoclutch=1\n";
  out += "  shifting\n  {\n    automatic=0\n    shift_up_rpm=6300\n    shift_down_rpm=2800\n";
  out += "    time_to_declutch=60\n    time_in_neutral=40\n    time_to_clutch=100\n  }\n}\n";
  out += "gearbox\n{\n  gears=6\n";
  const float ratios[6] = {-3.3f, 3.5f, 2.1f, 1.45f, 1.1f, 0.75f};
  for (int i = 0; i < 6; i++)
    out += "  gear" + std::to_string(i) + "\n  {\n    ratio=" + F(ratios[i]) +
           "\n    inertia=0.02\n  }\n";
  out += "}\n";
  out += "differential\n{\n  type=0\n  ratio=3.9\n  inertia=0.05\n  output0=2\n  output1=3\n}\n";
  out += "clutch\n{\n  max_torque=" + F(c.clutchTorque) + "\n}\n";
  out += "handbrakes\n{\n  wheels=23\n}\n";
  // The anti-lock brakes let go when the front wheels turn 10% slower
  // than the rear ones, and brake again once they are within 3%: rolling
  // wheels never turn exactly alike, so waiting for the front ones to
  // catch up in full would keep the brakes off.
  if (c.withModel) out += "abs\n{\n  min_velocity_ratio=1.03\n}\n";
  out += "traction_control\n{\n  max_velocity_ratio=1.1\n  min_velocity_ratio=1.05\n}\n";
  out += "steer\n{\n  lock=540\n";
  // The 3-D steering wheel in front of the driver's seat.
  if (c.withModel)
    out += "  x=0.37\n  y=0.45\n  z=0.3\n  xa=20\n  model\n  {\n    file=steer.dof\n  }\n";
  out += "}\n";
  out += "fuel\n{\n  max=50\n}\n";
  for (int i = 0; i < 4; i++) out += Suspension(c, i);
  for (int i = 0; i < 4; i++) out += Wheel(c, i);
  if (c.withModel) out += Damage();
  if (c.withModel) out += CoupeLooksIni();
  if (c.withModel) out += Cameras();
  return out;
}

// Torque in N m by rpm: 220 at 4500, falling to 0 at the rev limit.
std::string TorqueCurve() {
  const float points[][2] = {{0, 100},    {1000, 150}, {2500, 195}, {4500, 220},
                             {6000, 210}, {6800, 190}, {7000, 0}};
  std::string out = "curve\n{\n  xname=rpm\n  yname=Nm\n  xmin=0\n  xmax=7000\n";
  out += "  points=" + std::to_string(std::size(points)) + "\n";
  for (size_t i = 0; i < std::size(points); i++)
    out += "  point" + std::to_string(i) + "\n  {\n    x=" + F(points[i][0]) +
           "\n    y=" + F(points[i][1]) + "\n  }\n";
  out += "}\n";
  return out;
}

// The body and the cabin: two boxes in one object, whose faces the hull
// takes.
bool WriteBodyModel(const std::string &path) {
  const float paint[3] = {0.6f, 0.08f, 0.06f};
  return WriteBoxModel(path, "body", paint, {BODY, CABIN}, "paint");
}

bool MakeCar(const std::string &root, const CarPlan &c, std::vector<std::string> *made) {
  const std::string folder = std::string("data/cars/") + c.folder;
  std::filesystem::create_directories(root + "/" + folder);
  if (!WriteDataFile(root, folder + "/car.ini", CarIni(c), made)) return false;
  if (!c.withModel) return true;
  if (!WriteDataFile(root, folder + "/torque.crv", TorqueCurve(), made)) return false;
  if (!WriteDataFile(root, folder + "/car.shd", CAR_SHADERS, made)) return false;
  const std::string model = folder + "/body.dof";
  if (!WriteBodyModel(root + "/" + model)) {
    qerr("datamaker: can't write '%s'", model.c_str());
    return false;
  }
  if (made) made->push_back(model);
  return MakeCoupeLooks(root, folder, made);
}

} // namespace

bool MakeSampleCars(const std::string &root, std::vector<std::string> *made) {
  // The default car: what a key missing in a car's own settings takes. It
  // names no files of its own; a car's curves and models are its own.
  const CarPlan defaults = {"default",    "Default car", "default", 1000,  150,
                            {0, 0.2f, 0}, 0.75f,         1.3f,      -1.3f, 30000,
                            30000,        2000,          0.5f,      450,   false};
  // The coupe's centre of gravity at the height of its suspension mounts,
  // half a metre above the road, as a coupe's is: 0.2 m higher it stood
  // 0.7 m up, and a track half as wide as that tips a car over at a
  // sideways pull of 1.07 g, about what its tyres give.
  const CarPlan coupe = {"coupe", "Coupe", "coupe", 1100, 150,  {0, 0, 0.1f}, 0.75f, 1.3f,
                         -1.3f,   32000,   28000,   2200, 0.7f, 450,          true};
  // A player's ghost car loads the folder "<car>_ghost": the coupe's, by
  // reference.
  std::filesystem::create_directories(root + "/data/cars/coupe_ghost");
  return MakeCar(root, defaults, made) && MakeCar(root, coupe, made) &&
         WriteDataFile(root, "data/cars/coupe_ghost/reference.ini",
                       "reference\n{\n  car=coupe\n  skin=0\n}\n", made) &&
         MakeSurfaceSounds(root, made);
}
