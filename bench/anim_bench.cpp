// Posing skeletons beside the same pose computed with GLM: 20 figures (and
// one, where everything stays in the cache) of 75 bones each playing a 2 s
// clip of 30 keys a bone; per frame the clip time
// advances, every bone samples its track (key search, slerp, position), the
// tree is walked and the bone matrix array (rows of world x bind^-1) filled.
// Velkor's clip also once with tracks that don't share their key times.
// Then CPU skinning, vertices per second.
#include "kzm/anim/danimation.h"
#include "kzm/anim/danimcontroller.h"
#include "kzm/anim/danimlayer.h"
#include "kzm/anim/dskeleton.h"
#include "kzm/anim/dskin.h"

#include "threadclock.h"

#include <benchmark/benchmark.h>
#include <glm/glm.hpp>
#include <glm/gtc/quaternion.hpp>
#include <glm/gtc/type_ptr.hpp>

#include <algorithm>
#include <memory>
#include <random>
#include <utility>
#include <vector>

namespace {

constexpr int BONES = 75, KEYS = 30;
constexpr float DURATION = 2, FRAME = 1.0f / 60;

struct Key {
  float time;
  float pos[3];
  float rot[4]; // w, x, y, z
};

// Each bone's parent in a bushy tree (three children a bone, level by
// level) numbered in pre-order, the order a skeleton file lists its bones
// and both poses walk them.
std::vector<int> PreOrderParents() {
  std::vector<int> parent;
  std::vector<std::pair<int, int>> stack{{0, -1}}; // level-order number, parent's pre-order number
  while (!stack.empty()) {
    auto [k, up] = stack.back();
    stack.pop_back();
    const int self = int(parent.size());
    parent.push_back(up);
    for (int c = 3; c >= 1; c--)
      if (3 * k + c < BONES) stack.push_back({3 * k + c, self});
  }
  return parent;
}

// Bone i's parent, bind translation and keys.
// With ownTimes the inner keys of each track move a little, so the tracks
// don't share their key times (Velkor's clip is packed track by track and
// each bone searches its keys).
struct Rig {
  std::vector<int> parent;
  std::vector<DMatrix4> bind, rel;
  std::vector<std::vector<Key>> keys;
  explicit Rig(bool ownTimes) {
    std::mt19937 rng(7);
    std::uniform_real_distribution<float> u(-1, 1);
    parent = PreOrderParents();
    for (int i = 0; i < BONES; i++) {
      DMatrix4 b;
      b.FromEuler(u(rng), u(rng), u(rng));
      b.m[12] = u(rng) * 5, b.m[13] = u(rng) * 5, b.m[14] = u(rng) * 5;
      bind.push_back(b);
      DMatrix4 r = b;
      if (i) {
        DMatrix4 inv;
        bind[size_t(parent[i])].GetRigidInverse(inv);
        r.PreMultiply(inv);
      } else {
        r.SetIdentity();
      }
      rel.push_back(r);
      std::vector<Key> k;
      for (int j = 0; j < KEYS; j++) {
        DQuaternion q;
        q.FromAxisAngle(DVector3(u(rng), u(rng), u(rng) + 2), u(rng));
        float shift = ownTimes && j > 0 && j < KEYS - 1 ? 0.001f * float(i % 7) : 0;
        k.push_back({DURATION * float(j) / float(KEYS - 1) + shift,
                     {u(rng), u(rng), u(rng)},
                     {q.w, q.x, q.y, q.z}});
      }
      keys.push_back(k);
    }
  }
};

const Rig &TheRig(bool ownTimes = false) {
  static Rig shared(false), own(true);
  return ownTimes ? own : shared;
}

// Velkor: a skeleton, a clip and a controller per figure.
struct Figure {
  DSkeleton skeleton;
  DAnimSequence clip{"walk"};
  DAnimController controller;
  explicit Figure(const Rig &rig) {
    std::vector<DBone *> bones;
    for (int i = 0; i < BONES; i++) {
      DBone *b = i == 0 ? new DBone("b", nullptr) : bones[size_t(rig.parent[i])]->AddChild("b");
      if (i == 0) skeleton.SetRoot(b);
      b->bindMatrix = rig.bind[i];
      b->relativeMatrix = rig.rel[i];
      b->SetTrack(i);
      bones.push_back(b);
      auto *t = new DAnimTrack;
      for (const Key &k : rig.keys[i]) {
        DAnimKey key;
        key.time = k.time;
        for (int c = 0; c < 3; c++) key.position[c] = k.pos[c];
        key.rotation = DQuaternion(k.rot[0], k.rot[1], k.rot[2], k.rot[3]);
        t->AddKey(key);
      }
      clip.SetTrack(t, i);
    }
    clip.SetDuration(DURATION);
    skeleton.Prepare();
    controller.Play(&clip, new DAnimLayerPlay(-1, 1), -1);
  }
};

using Figures = std::vector<std::unique_ptr<Figure>>;

Figures VelkorFigures(int count, bool ownTimes) {
  Figures figures;
  for (int f = 0; f < count; f++) {
    figures.push_back(std::make_unique<Figure>(TheRig(ownTimes)));
    figures.back()->controller.Update(0.1f * float(f)); // not all in step
  }
  return figures;
}

void PoseVelkor(Figures &figures) {
  for (auto &f : figures) {
    f->controller.Update(FRAME);
    f->skeleton.Animate(nullptr, &f->controller);
    f->skeleton.UpdateBoneMatrices();
  }
}

void AnimateVelkor(benchmark::State &state, bool ownTimes) {
  const int FIGURES = int(state.range(0));
  Figures figures = VelkorFigures(FIGURES, ownTimes);
  for (auto _ : state) {
    PoseVelkor(figures);
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(int64_t(state.iterations()) * FIGURES * BONES);
}

void BM_AnimateVelkor(benchmark::State &state) { AnimateVelkor(state, false); }
BENCHMARK(BM_AnimateVelkor)->Arg(20)->Arg(1);

void BM_AnimateVelkorOwnKeyTimes(benchmark::State &state) { AnimateVelkor(state, true); }
BENCHMARK(BM_AnimateVelkorOwnKeyTimes)->Arg(20)->Arg(1);

// The same pose with GLM types and functions, laid out flat.
struct GlmFigure {
  std::vector<glm::mat4> bind, rel, world;
  std::vector<std::vector<Key>> keys;
  std::vector<int> parent;
  std::vector<float> rows;
  float time = 0;
  explicit GlmFigure(const Rig &rig) : keys(rig.keys), parent(rig.parent) {
    for (int i = 0; i < BONES; i++) {
      bind.push_back(glm::make_mat4(rig.bind[i].m));
      rel.push_back(glm::make_mat4(rig.rel[i].m));
    }
    world.resize(BONES);
    rows.resize(BONES * 12);
  }
};

void SampleGlm(const std::vector<Key> &keys, float t, glm::quat &rot, glm::vec3 &pos) {
  int n = int(keys.size());
  int guess = std::clamp(int(t / DURATION * float(n)), 0, n);
  const Key *prev = nullptr, *next = nullptr;
  int a = -1;
  for (int i = guess; i < n; i++) {
    if (keys[i].time > t) {
      a = i;
      break;
    }
    prev = &keys[i];
  }
  if (a < 0) {
    prev = &keys[n - 1];
  } else if (a == 0) {
    prev = &keys[0], next = n > 1 ? &keys[1] : nullptr;
  } else {
    next = &keys[a];
    if (!prev) prev = &keys[a - 1];
  }
  glm::quat p(prev->rot[0], prev->rot[1], prev->rot[2], prev->rot[3]);
  glm::vec3 pp(prev->pos[0], prev->pos[1], prev->pos[2]);
  if (!next || prev->time == t) {
    rot = p, pos = pp;
    return;
  }
  float f = (t - prev->time) / (next->time - prev->time);
  glm::quat q(next->rot[0], next->rot[1], next->rot[2], next->rot[3]);
  rot = glm::slerp(p, q, f);
  pos = pp + f * (glm::vec3(next->pos[0], next->pos[1], next->pos[2]) - pp);
}

using GlmFigures = std::vector<std::unique_ptr<GlmFigure>>;

GlmFigures MakeGlmFigures(int count, bool ownTimes) {
  GlmFigures figures;
  for (int f = 0; f < count; f++) {
    figures.push_back(std::make_unique<GlmFigure>(TheRig(ownTimes)));
    figures.back()->time = 0.1f * float(f);
  }
  return figures;
}

void PoseGlm(GlmFigures &figures) {
  for (auto &fp : figures) {
    GlmFigure &f = *fp;
    f.time += FRAME;
    if (f.time > DURATION) f.time = 0;
    for (int i = 0; i < BONES; i++) {
      glm::quat rot;
      glm::vec3 pos;
      SampleGlm(f.keys[i], f.time, rot, pos);
      glm::mat4 anim = glm::mat4_cast(rot);
      anim[3] = glm::vec4(pos, 1);
      if (f.parent[i] >= 0)
        f.world[i] = f.world[size_t(f.parent[i])] * (f.rel[i] * anim);
      else
        f.world[i] = f.rel[i] * (f.bind[i] * anim);
    }
    for (int i = 0; i < BONES; i++) {
      glm::mat3 rt = glm::transpose(glm::mat3(f.bind[i]));
      glm::mat4 inv(rt);
      inv[3] = glm::vec4(-(rt * glm::vec3(f.bind[i][3])), 1);
      glm::mat4 s = glm::transpose(f.world[i] * inv);
      const float *p = &s[0][0];
      std::copy(p, p + 12, f.rows.data() + 12 * i);
    }
  }
}

void AnimateGlm(benchmark::State &state, bool ownTimes) {
  const int FIGURES = int(state.range(0));
  GlmFigures figures = MakeGlmFigures(FIGURES, ownTimes);
  for (auto _ : state) {
    PoseGlm(figures);
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(int64_t(state.iterations()) * FIGURES * BONES);
}

void BM_AnimateGlm(benchmark::State &state) { AnimateGlm(state, false); }
BENCHMARK(BM_AnimateGlm)->Arg(20)->Arg(1);

void BM_AnimateGlmOwnKeyTimes(benchmark::State &state) { AnimateGlm(state, true); }
BENCHMARK(BM_AnimateGlmOwnKeyTimes)->Arg(20)->Arg(1);

// Both poses of the tracks with their own key times in one run, each
// frame of all figures timed on its own in the thread's processor time:
// the time is ours, "velkor/glm" the ratio of the sums.
void BM_OwnKeyTimesVelkorVsGlm(benchmark::State &state) {
  const int FIGURES = int(state.range(0));
  Figures ours = VelkorFigures(FIGURES, true);
  GlmFigures peer = MakeGlmFigures(FIGURES, true);
  double velkor = 0, glm = 0;
  for (auto _ : state) {
    const double t0 = ThreadSeconds();
    PoseVelkor(ours);
    benchmark::ClobberMemory();
    const double t1 = ThreadSeconds();
    PoseGlm(peer);
    benchmark::ClobberMemory();
    const double t2 = ThreadSeconds();
    const double o = t1 - t0;
    velkor += o;
    glm += t2 - t1;
    state.SetIterationTime(o);
  }
  state.SetItemsProcessed(int64_t(state.iterations()) * FIGURES * BONES);
  state.counters["glm_us"] = glm * 1e6 / double(state.iterations());
  state.counters["velkor/glm"] = glm > 0 ? velkor / glm : 0;
}
BENCHMARK(BM_OwnKeyTimesVelkorVsGlm)->Arg(20)->Arg(1)->UseManualTime();

void BM_SkinVertices(benchmark::State &state) {
  constexpr int VERTICES = 20000;
  Figure figure(TheRig());
  figure.controller.Update(0.3f);
  figure.skeleton.Animate(nullptr, &figure.controller);
  const std::vector<DBone *> &bones = figure.skeleton.GetBones();
  DSkin skin;
  skin.Allocate(VERTICES);
  std::mt19937 rng(3);
  std::uniform_int_distribution<int> pick(0, BONES - 1);
  std::uniform_real_distribution<float> u(0.1f, 1);
  for (int i = 0; i < VERTICES; i++) {
    DSkinVertex *v = skin.GetVertex(i);
    v->x = u(rng), v->y = u(rng), v->z = u(rng);
    for (int k = 0; k < 4; k++) v->AddBone(bones[size_t(pick(rng))], u(rng));
    v->NormalizeWeights();
  }
  std::vector<float> out(VERTICES * 3);
  for (auto _ : state) {
    skin.SkinVertices(out.data());
    benchmark::DoNotOptimize(out.data());
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(int64_t(state.iterations()) * VERTICES);
}
BENCHMARK(BM_SkinVertices);

} // namespace
