#include "kzm/anim/dbone.h"

#include "kzm/anim/danimation.h"
#include "kzm/anim/danimcontroller.h"
#include "platform/gl/pgl.h"

#include <cmath>
#include <cstring>

DBone::DBone() = default;

DBone::DBone(const char *boneName, DBone *parentBone) : parent_(parentBone), name_(boneName) {}

// Children are freed without recursion: a chain read from a file may be deep.
DBone::~DBone() {
  std::vector<DBone *> doomed;
  for (int i = 0; i < childCount_; i++) doomed.push_back(children_[i]);
  while (!doomed.empty()) {
    DBone *b = doomed.back();
    doomed.pop_back();
    for (int i = 0; i < b->childCount_; i++) doomed.push_back(b->children_[i]);
    b->childCount_ = 0;
    delete b;
  }
}

DBone *DBone::AddChild(const char *childName) {
  if (childCount_ >= MAX_CHILDREN) return nullptr;
  DBone *b = new DBone(childName, this);
  children_[childCount_++] = b;
  return b;
}

// The order: a bone, then the names of its direct children, then each
// child's subtree. Walked with an explicit stack.
DBone *DBone::Find(const char *text) {
  if (name_ == text) return this;
  struct Frame {
    DBone *bone;
    int next;
  };
  std::vector<Frame> stack;
  auto enter = [&](DBone *b) -> DBone * {
    for (int i = 0; i < b->childCount_; i++)
      if (b->children_[i]->name_ == text) return b->children_[i];
    stack.push_back({b, 0});
    return nullptr;
  };
  if (DBone *hit = enter(this)) return hit;
  while (!stack.empty()) {
    Frame &top = stack.back();
    if (top.next >= top.bone->childCount_) {
      stack.pop_back();
      continue;
    }
    DBone *child = top.bone->children_[top.next++];
    if (DBone *hit = enter(child)) return hit;
  }
  return nullptr;
}

bool DBone::HasDescendant(const DBone *bone) const {
  if (!bone || bone == this) return false;
  for (const DBone *b = bone->parent_; b; b = b->parent_)
    if (b == this) return true;
  return false;
}

void DBone::GatherClips(const DAnimController *controller, std::vector<Clip> &clips) {
  clips.clear();
  if (!controller) return;
  for (const DAnimController::BlendObject *e : controller->GetEntries()) {
    const DAnimSequence *q = e->GetSequence();
    clips.push_back(
        {q, e->GetTime(), e->GetWeight(), {}, kzmKeyPhase(e->GetTime(), q->GetDuration())});
    e->GetSequence()->LocateShared(e->GetTime(), clips.back().pair);
  }
}

void DBone::Animate(DAnimation *, const DAnimController *controller) {
  std::vector<Clip> clips;
  GatherClips(controller, clips);
  ForEachPreOrder([&clips](DBone *b) {
    b->Sample(clips.data(), int(clips.size()));
    b->UpdateWorld();
  });
}

namespace {

struct KeySample {
  DQuaternion rotation;
  float position[3];
};

// One entry's sample from its key pair: prev alone, or the slerp and the
// weighted move towards next.
template <class Key>
void BlendKeys(const Key &prev, const Key *next, float f, float weight, KeySample &out) {
  if (!next) {
    out.rotation = prev.rotation;
    for (int i = 0; i < 3; i++) out.position[i] = prev.position[i];
    return;
  }
  prev.rotation.Slerp(next->rotation, f, out.rotation);
  for (int i = 0; i < 3; i++)
    out.position[i] = prev.position[i] + f * weight * (next->position[i] - prev.position[i]);
}

// One entry's sample of a track at the entry's time; false when the clip
// has no keys for the track.
bool SampleClip(const DBone::Clip &c, int track, KeySample &out) {
  const DAnimSequence *q = c.sequence;
  DAnimKeyPair pair = c.pair;
  if (q->IsPacked()) {
    int n, stride;
    const DAnimPackedKey *keys = q->GetPackedKeys(track, n, stride);
    if (n == 0) return false;
    if (stride == 1)
      pair = kzmLocateKeysAt(keys, n, c.time, q->GetDuration(), c.phase);
    else if (pair.prev < 0)
      q->LocateShared(c.time, pair);
    BlendKeys(keys[pair.prev * stride], pair.next >= 0 ? &keys[pair.next * stride] : nullptr,
              pair.f, c.weight, out);
    return true;
  }
  const DAnimTrack *t = q->GetTrack(track);
  if (!t || t->GetKeyCount() == 0) return false;
  const DAnimKey *keys = t->GetKeys();
  pair = kzmLocateKeys(keys, t->GetKeyCount(), c.time, q->GetDuration());
  BlendKeys(keys[pair.prev], pair.next >= 0 ? &keys[pair.next] : nullptr, pair.f, c.weight, out);
  return true;
}

} // namespace

void DBone::Sample(const Clip *clips, int count) {
  if (track_ < 0 || track_ >= DAnimSequence::MAX_TRACKS) return;
  KeySample result, s;
  bool have = false;
  for (int i = count; i-- > 0;) {
    const Clip &c = clips[i];
    if (!SampleClip(c, track_, have ? s : result)) continue;
    if (have) {
      for (int k = 0; k < 3; k++) result.position[k] += s.position[k];
      DQuaternion r = result.rotation;
      r.Slerp(s.rotation, c.weight, result.rotation);
    }
    have = true;
  }
  if (have) {
    animMatrix.FromQuaternion(result.rotation);
    animMatrix.AddTranslation(DVector3(result.position[0], result.position[1], result.position[2]));
  }
}

void DBone::PrefetchKeys(const Clip *clips, int count) const {
  for (int i = 0; i < count; i++) {
    const DAnimSequence *q = clips[i].sequence;
    int n, stride;
    if (!q->IsPacked()) continue;
    const DAnimPackedKey *keys = q->GetPackedKeys(track_, n, stride);
    if (stride != 1 || n == 0) continue; // time-major rows are read in order
    int g = std::min(kzmGuessKeyAt(clips[i].phase, n), n - 1);
    // The guess rounds up as often as down: the pair may end at it.
    if (g > 0) __builtin_prefetch(keys + g - 1);
    __builtin_prefetch(keys + g);
    if (g + 1 < n) __builtin_prefetch(keys + g + 1);
  }
}

namespace {

// A matrix column in one register. Each product column is summed in
// DMatrix4::Multiply's order, lane by lane, so the results are the same
// bits; the compiler's own version of two products in a row spills its
// broadcasts to the stack.
typedef float Column __attribute__((vector_size(16)));

struct Columns {
  Column c[4];
};

Columns Load(const DMatrix4 &a) {
  Columns out;
  std::memcpy(out.c, a.m, sizeof out.c);
  return out;
}

// a x b, column j of the result being a times column j of b.
Columns Product(const Columns &a, const Columns &b) {
  Columns r;
  for (int j = 0; j < 4; j++)
    r.c[j] = a.c[0] * b.c[j][0] + a.c[1] * b.c[j][1] + a.c[2] * b.c[j][2] + a.c[3] * b.c[j][3];
  return r;
}

} // namespace

void DBone::UpdateWorld() {
  // parent's world x (relative x anim); a root: relative x (bind x anim).
  const Columns local = Product(Load(parent_ ? relativeMatrix : bindMatrix), Load(animMatrix));
  const Columns world = Product(Load(parent_ ? parent_->worldMatrix : relativeMatrix), local);
  std::memcpy(worldMatrix.m, world.c, sizeof world.c);
}

void DBone::Translate(float x, float y, float z) {
  relativeMatrix.m[12] += x;
  relativeMatrix.m[13] += y;
  relativeMatrix.m[14] += z;
}

void DBone::Draw(const DMatrix4 &model, const uint8_t *rgb) {
  GLboolean lighting = glIsEnabled(GL_LIGHTING), texturing = glIsEnabled(GL_TEXTURE_2D),
            depth = glIsEnabled(GL_DEPTH_TEST);
  glDisable(GL_LIGHTING);
  glDisable(GL_TEXTURE_2D);
  glDisable(GL_DEPTH_TEST);
  ForEachPreOrder([&](DBone *b) {
    DMatrix4 m;
    m.SetProduct(model, b->worldMatrix);
    DVector3 tip, origin;
    m.TransformPoint(DVector3(b->length_ != 0 ? b->length_ : 0.5f, 0, 0), tip);
    m.TransformPoint(DVector3(0, 0, 0), origin);
    if (b == this && rgb)
      glColor3f(rgb[0] / 255.0f, rgb[1] / 255.0f, rgb[2] / 255.0f);
    else if (!b->parent_)
      glColor3f(0, 0, 1);
    else
      glColor3f(1, 1, 1);
    glBegin(GL_LINES);
    glVertex3f(tip.x, tip.y, tip.z);
    glVertex3f(origin.x, origin.y, origin.z);
    glEnd();
    glPointSize(5);
    if (!b->parent_)
      glColor3f(1, 0, 0);
    else
      glColor3f(0, 1, 0);
    glBegin(GL_POINTS);
    glVertex3f(origin.x, origin.y, origin.z);
    glEnd();
    glPointSize(1);
  });
  if (lighting) glEnable(GL_LIGHTING);
  if (texturing) glEnable(GL_TEXTURE_2D);
  if (depth) glEnable(GL_DEPTH_TEST);
}
