// The coupe's looks and sounds: wheels, lights, a wiper and a driver whose
// arm is skinned to a bone with three clips (steering, shift up, shift
// down), written by our own DOF and .anim writers; and short synthesised
// samples: the engine as a few harmonics of a 100 Hz firing note (recorded
// at 3000 rpm), wind and skid as noise, a horn chord and a gear whine.
// Everything is drawn from fixed numbers and a fixed noise seed.
#include "enginedata.h"
#include "samplemodels.h"

#include "kzm/anim/danimation.h"
#include "kzm/anim/dskeleton.h"
#include "kzm/anim/dskin.h"
#include "kzm/model/dgeob.h"
#include "kzm/model/dgeode.h"
#include "kzm/model/dmaterial.h"
#include "vendax/core/log.h"
#include "vendax/core/qfile.h"

#include <cmath>
#include <filesystem>
#include <cstdint>
#include <filesystem>
#include <fstream>

namespace {

constexpr int RATE = 22050;

void Put16(std::string &s, int v) {
  s += char(v & 0xff);
  s += char((v >> 8) & 0xff);
}

void Put32(std::string &s, uint32_t v) {
  Put16(s, int(v & 0xffff));
  Put16(s, int(v >> 16));
}

// A mono 16-bit PCM WAV of the samples (-1..1).
std::string Wav(const std::vector<float> &samples) {
  std::string s = "RIFF";
  Put32(s, uint32_t(36 + samples.size() * 2));
  s += "WAVEfmt ";
  Put32(s, 16);
  Put16(s, 1);
  Put16(s, 1);
  Put32(s, RATE);
  Put32(s, RATE * 2);
  Put16(s, 2);
  Put16(s, 16);
  s += "data";
  Put32(s, uint32_t(samples.size() * 2));
  for (float x : samples) {
    const float c = x < -1 ? -1 : x > 1 ? 1 : x;
    Put16(s, int(lrintf(c * 32000)));
  }
  return s;
}

// Harmonics of a base note: whole periods, so the loop has no click.
std::vector<float> Tone(float base, const std::vector<float> &amplitudes, float seconds) {
  const int n =
      int(lrintf(float(RATE) * seconds / (float(RATE) / base))) * int(lrintf(float(RATE) / base));
  std::vector<float> out(size_t(n), 0.0f);
  for (int i = 0; i < n; i++)
    for (size_t h = 0; h < amplitudes.size(); h++)
      out[size_t(i)] +=
          amplitudes[h] * sinf(6.2831853f * base * float(h + 1) * float(i) / float(RATE));
  return out;
}

// Noise through a one-pole low pass; a fixed linear congruential source.
std::vector<float> Noise(float seconds, float smoothing, float level) {
  std::vector<float> out(size_t(float(RATE) * seconds));
  uint32_t seed = 12345;
  float y = 0;
  for (float &x : out) {
    seed = seed * 1664525u + 1013904223u;
    const float white = float(seed >> 8) / float(1 << 24) * 2 - 1;
    y += (white - y) * smoothing;
    x = y * level;
  }
  return out;
}

bool WriteModel(const std::string &root, const std::string &path, const char *name,
                const float colour[3], const std::vector<SampleBox> &boxes,
                std::vector<std::string> *made) {
  if (!WriteBoxModel(root + "/" + path, name, colour, boxes)) {
    qerr("datamaker: can't write '%s'", path.c_str());
    return false;
  }
  if (made) made->push_back(path);
  return true;
}

// The driver: a torso on the root bone and an arm on the bone "arm".
const std::vector<SampleBox> DRIVER_BOXES = {{{0.2f, 0.0f, -0.5f}, {0.5f, 0.55f, -0.3f}},
                                             {{0.25f, 0.3f, -0.3f}, {0.3f, 0.38f, 0.05f}}};

bool WriteDriverAnim(const std::string &path) {
  DSkeleton skeleton;
  DBone *root = new DBone("root", nullptr);
  skeleton.SetRoot(root);
  DBone *arm = root->AddChild("arm");
  root->SetTrack(0);
  arm->SetTrack(1);
  skeleton.Prepare();

  // The torso's 24 vertices on the root, the arm's on the arm.
  DSkin skin;
  skin.Allocate(48);
  int v = 0;
  for (int box = 0; box < 2; box++)
    for (int i = 0; i < 24; i++, v++) skin.GetVertex(v)->AddBone(box == 0 ? root : arm, 1);

  DAnimation animation;
  // Arm turns about the body's z axis: the steering clip from one lock to
  // the other over a second, the shift clips forward and back.
  const struct {
    const char *name;
    float duration;
    float angle[2];
    float reach[2];
  } clips[] = {{"steer", 1, {-0.4f, 0.4f}, {0, 0}},
               {"shift_up", 0.5f, {0, 0.3f}, {0, 0.1f}},
               {"shift_down", 0.5f, {0, -0.3f}, {0, -0.1f}}};
  for (const auto &c : clips) {
    DAnimSequence *seq = new DAnimSequence(c.name);
    seq->SetDuration(c.duration);
    DAnimTrack *still = new DAnimTrack();
    DAnimKey k0;
    k0.time = 0;
    still->AddKey(k0);
    k0.time = c.duration;
    still->AddKey(k0);
    seq->SetTrack(still, 0);
    DAnimTrack *moving = new DAnimTrack();
    for (int i = 0; i < 2; i++) {
      DAnimKey k;
      k.time = i * c.duration;
      k.position[2] = c.reach[i];
      k.rotation = DQuaternion(cosf(c.angle[i] / 2), 0, 0, sinf(c.angle[i] / 2));
      moving->AddKey(k);
    }
    seq->SetTrack(moving, 1);
    animation.AddSequence(seq);
  }
  QFile f(path.c_str(), QFile::WRITE);
  if (!f.IsOpen()) return false;
  skeleton.Export(&f);
  skin.Export(&f);
  animation.Export(&f);
  return true;
}

// A hit: noise through a low pass that dies away over `decay` seconds.
std::vector<float> Hit(float seconds, float smoothing, float level, float decay) {
  std::vector<float> out = Noise(seconds, smoothing, level);
  for (size_t i = 0; i < out.size(); i++) out[i] *= expf(-float(i) / (float(RATE) * decay));
  return out;
}

} // namespace

bool WriteDataFile(const std::string &root, const std::string &path, const std::string &bytes,
                   std::vector<std::string> *made) {
  std::ofstream out(root + "/" + path, std::ios::binary);
  out << bytes;
  if (!out.flush()) {
    qerr("datamaker: can't write '%s'", path.c_str());
    return false;
  }
  if (made) made->push_back(path);
  return true;
}

DGeode *MakeBoxModel(const char *name, const float colour[3], const std::vector<SampleBox> &boxes,
                     const char *material) {
  DGeode *model = new DGeode(name);
  DMaterial *paint = new DMaterial();
  paint->name = material ? material : name;
  for (int i = 0; i < 3; i++) paint->diffuse[i] = colour[i], paint->ambient[i] = colour[i] * 0.5f;
  paint->diffuse[3] = paint->ambient[3] = 1;
  model->AddMaterial(paint);
  DGeob *g = new DGeob(model);
  for (const SampleBox &box : boxes) {
    const float *b[2] = {box.min, box.max};
    for (int axis = 0; axis < 3; axis++) {
      for (int side = 0; side < 2; side++) {
        // The face at min (side 0) or max (side 1) of this axis; u and v the
        // other two axes, wound counter-clockwise seen from outside.
        const int u = (axis + 1) % 3, w = (axis + 2) % 3;
        const uint16_t base = uint16_t(g->vertices);
        const int corners[4][2] = {{0, 0}, {1, 0}, {1, 1}, {0, 1}};
        for (const auto &c : corners) {
          float p[3];
          p[axis] = b[side][axis];
          p[u] = b[c[side ? 0 : 1]][u];
          p[w] = b[c[side ? 1 : 0]][w];
          float n[3] = {0, 0, 0};
          n[axis] = side ? 1.0f : -1.0f;
          g->positions.insert(g->positions.end(), {p[0], p[1], p[2]});
          g->normals.insert(g->normals.end(), {n[0], n[1], n[2]});
          g->texCoords.insert(g->texCoords.end(), {float(c[0]), float(c[1])});
          g->vertices++;
        }
        g->indices.insert(g->indices.end(), {base, uint16_t(base + 1), uint16_t(base + 2), base,
                                             uint16_t(base + 2), uint16_t(base + 3)});
      }
    }
  }
  g->bursts = 1;
  g->burstStart[0] = 0;
  g->burstCount[0] = int32_t(g->indices.size());
  g->burstMtlID[0] = 0;
  g->burstVperP[0] = 3;
  g->materialIndex = 0;
  model->AddGeob(g);
  return model;
}

bool WriteBoxModel(const std::string &path, const char *name, const float colour[3],
                   const std::vector<SampleBox> &boxes, const char *material) {
  DGeode *model = MakeBoxModel(name, colour, boxes, material);
  QFile f(path.c_str(), QFile::WRITE);
  const bool ok = f.IsOpen() && model->ExportDOF(&f);
  delete model;
  return ok;
}

std::string CoupeLooksIni() {
  std::string out;
  out += "graphics\n{\n  shadow\n  {\n    intensity=0.7\n  }\n}\n";
  out +=
      "pilot\n{\n  body\n  {\n    model\n    {\n      file=driver.dof\n      animation\n      {\n";
  out +=
      "        steer_seq=0\n        steer_range=540\n        shiftmode=0\n        seq_up_seq=1\n";
  out += "        seq_down_seq=2\n        shiftspeed_factor=1\n        blendspeed_factor=4\n      "
         "}\n    }\n  }\n}\n";
  out += "wipers\n{\n  count=1\n  wiper0\n  {\n    x=0.3\n    y=0.75\n    z=0.65\n    xa=30\n";
  out +=
      "    min_angle=10\n    max_angle=90\n    model\n    {\n      file=wiper.dof\n    }\n  }\n}\n";
  // The headlight's beam on the road, glows on both headlights and on the
  // brake lights.
  out += "lights\n{\n  light0\n  {\n    texture=headlight.tga\n    z=2.2\n    pitch=7\n    fov=40\n"
         "    aspect=2\n    far=60\n    color=2 2 2\n  }\n}\n";
  out += "flares\n{\n";
  const char *const flares[] = {"pos=0.67 0.28 2.22\n    normal=0 0 1\n",
                                "pos=-0.67 0.28 2.22\n    normal=0 0 1\n",
                                "pos=0.67 0.33 -2.22\n    normal=0 0 -1\n    rule=brake\n",
                                "pos=-0.67 0.33 -2.22\n    normal=0 0 -1\n    rule=brake\n"};
  for (int i = 0; i < 4; i++)
    out += "  flare" + std::to_string(i) + "\n  {\n    " + flares[i] + "    size_factor=0.5\n  }\n";
  out += "}\n";
  out += "particles\n{\n  backfire\n  {\n    min_rpm=5500\n    max_rpm=100000\n";
  out += "    exhaust0\n    {\n      pos=-0.4 -0.1 -2.2\n      normal=0 0 -1\n    }\n  }\n}\n";
  // Each sample: its speed range with a cross-fade and its recorded speed.
  out += "audio\n{\n";
  out += "  accelerate_out\n  {\n    smp0\n    {\n      sample=engine_on.wav\n      min=0\n      "
         "max=8000\n"
         "      natural=3000\n    }\n  }\n";
  out += "  decelerate_out\n  {\n    smp0\n    {\n      sample=engine_off.wav\n      min=0\n      "
         "max=8000\n"
         "      natural=3000\n    }\n  }\n";
  out += "  wind\n  {\n    smp0\n    {\n      sample=wind.wav\n      min=0\n      max=200\n      "
         "natural=30\n    }\n  }\n";
  out +=
      "  gearwhine\n  {\n    smp0\n    {\n      sample=gearwhine.wav\n      min=0\n      max=2000\n"
      "      natural=400\n    }\n  }\n";
  out += "  skid\n  {\n    sample=skid.wav\n  }\n";
  out += "  horn\n  {\n    sample=horn.wav\n  }\n";
  out += "}\n";
  return out;
}

// The wheel keys of wheel i (inside its block).
std::string CoupeWheelLooks() {
  return "  model\n  {\n    file=wheel.dof\n  }\n  model2\n  {\n    file=wheel_fast.dof\n    "
         "velocity=30\n  }\n";
}

bool MakeCoupeLooks(const std::string &root, const std::string &folder,
                    std::vector<std::string> *made) {
  const float tyre[3] = {0.08f, 0.08f, 0.1f}, blur[3] = {0.2f, 0.2f, 0.25f};
  const float glass[3] = {0.9f, 0.9f, 0.7f}, red[3] = {0.9f, 0.05f, 0.05f};
  const float driver[3] = {0.1f, 0.3f, 0.8f}, wiper[3] = {0.05f, 0.05f, 0.05f};
  const SampleBox wheelBox = {{-0.1f, -0.31f, -0.31f}, {0.1f, 0.31f, 0.31f}};
  struct Model {
    const char *file, *name;
    const float *colour;
    std::vector<SampleBox> boxes;
  } models[] = {
      {"wheel.dof", "wheel", tyre, {wheelBox}},
      {"wheel_fast.dof", "wheel_fast", blur, {wheelBox}},
      {"light_l.dof", "light_l", glass, {{{0.55f, 0.2f, 2.14f}, {0.8f, 0.35f, 2.2f}}}},
      {"light_r.dof", "light_r", glass, {{{-0.8f, 0.2f, 2.14f}, {-0.55f, 0.35f, 2.2f}}}},
      {"braking_l.dof", "braking_l", red, {{{0.55f, 0.25f, -2.2f}, {0.8f, 0.4f, -2.14f}}}},
      {"braking_r.dof", "braking_r", red, {{{-0.8f, 0.25f, -2.2f}, {-0.55f, 0.4f, -2.14f}}}},
      {"wiper.dof", "wiper", wiper, {{{0, -0.01f, -0.01f}, {0.5f, 0.01f, 0.01f}}}},
      // A square rim about the wheel's hub, in the x-y plane.
      {"steer.dof",
       "steer",
       wiper,
       {{{-0.18f, 0.15f, -0.02f}, {0.18f, 0.18f, 0.02f}},
        {{-0.18f, -0.18f, -0.02f}, {0.18f, -0.15f, 0.02f}},
        {{-0.18f, -0.15f, -0.02f}, {-0.15f, 0.15f, 0.02f}},
        {{0.15f, -0.15f, -0.02f}, {0.18f, 0.15f, 0.02f}}}},
      {"driver.dof", "driver", driver, DRIVER_BOXES},
  };
  for (const Model &m : models)
    if (!WriteModel(root, folder + "/" + m.file, m.name, m.colour, m.boxes, made)) return false;
  const std::string anim = folder + "/driver.anim";
  if (!WriteDriverAnim(root + "/" + anim)) {
    qerr("datamaker: can't write '%s'", anim.c_str());
    return false;
  }
  if (made) made->push_back(anim);

  const struct {
    const char *file;
    std::vector<float> samples;
  } sounds[] = {
      {"engine_on.wav", Tone(100, {0.5f, 0.25f, 0.15f, 0.08f}, 0.5f)},
      {"engine_off.wav", Tone(100, {0.4f, 0.05f, 0.1f}, 0.5f)},
      {"gearwhine.wav", Tone(400, {0.3f}, 0.25f)},
      {"horn.wav", Tone(50, {0, 0, 0, 0, 0, 0.3f, 0, 0.25f}, 0.5f)},
      {"wind.wav", Noise(0.5f, 0.05f, 2.0f)},
      {"skid.wav", Noise(0.5f, 0.5f, 0.6f)},
  };
  for (const auto &s : sounds)
    if (!WriteDataFile(root, folder + "/" + s.file, Wav(s.samples), made)) return false;
  return true;
}

// The helicopter's cabin: rotor blades thumping 12 times a second over the
// turbine's noise; one second, whole thumps, so the loop has no click. The
// bodies' contacts: a thump for an impact, a grinding loop for a scratch
// (data/physics/materials.ini names both), and four crunches of a heavy
// impact, from dull to sharp.
bool MakeEngineSounds(const std::string &root, std::vector<std::string> *made) {
  std::vector<float> samples = Noise(1.0f, 0.08f, 1.2f);
  const float thumps = 12;
  for (size_t i = 0; i < samples.size(); i++) {
    const float phase = thumps * float(i) / float(RATE);
    const float beat = 0.5f + 0.5f * cosf(6.2831853f * phase);
    samples[i] *= 0.3f + 0.7f * beat * beat * beat * beat;
  }
  std::filesystem::create_directories(root + "/data/audio");
  if (!WriteDataFile(root, "data/audio/heli_inside.wav", Wav(samples), made)) return false;
  const struct {
    const char *file;
    std::vector<float> samples;
  } contacts[] = {
      {"data/audio/impact.wav", Hit(0.3f, 0.1f, 2.0f, 0.06f)},
      {"data/audio/scratch.wav", Noise(0.5f, 0.6f, 0.5f)},
      {"data/audio/heavy_imp_1.wav", Hit(0.8f, 0.05f, 3.0f, 0.2f)},
      {"data/audio/heavy_imp_2.wav", Hit(0.8f, 0.15f, 2.0f, 0.15f)},
      {"data/audio/heavy_imp_3.wav", Hit(0.8f, 0.3f, 1.5f, 0.12f)},
      {"data/audio/heavy_imp_4.wav", Hit(0.8f, 0.6f, 1.0f, 0.1f)},
  };
  for (const auto &s : contacts)
    if (!WriteDataFile(root, s.file, Wav(s.samples), made)) return false;
  return true;
}

// The race's start horns: a low beep for each light, a high one at the start.
bool MakeRaceSounds(const std::string &root, std::vector<std::string> *made) {
  std::filesystem::create_directories(root + "/data/audio");
  const struct {
    const char *file;
    std::vector<float> samples;
  } sounds[] = {
      {"data/audio/horn_lo.wav", Tone(440, {0.4f, 0.1f}, 0.3f)},
      {"data/audio/horn_hi.wav", Tone(880, {0.4f, 0.1f}, 0.6f)},
  };
  for (const auto &s : sounds)
    if (!WriteDataFile(root, s.file, Wav(s.samples), made)) return false;
  return true;
}

bool MakeSurfaceSounds(const std::string &root, std::vector<std::string> *made) {
  // Tyre roar on the road, a softer swish on grass, a rattle on gravel.
  const struct {
    const char *file;
    std::vector<float> samples;
  } sounds[] = {
      {"data/audio/road.wav", Noise(0.5f, 0.02f, 3.0f)},
      {"data/audio/grass.wav", Noise(0.5f, 0.2f, 0.5f)},
      {"data/audio/gravel.wav", Noise(0.5f, 0.8f, 0.4f)},
  };
  std::error_code ec;
  std::filesystem::create_directories(root + "/data/audio", ec);
  for (const auto &s : sounds)
    if (!WriteDataFile(root, s.file, Wav(s.samples), made)) return false;
  return true;
}
