// Clips, the weight controller, layer chains, sampling and cutting clips.
#include "kzm/anim/danimation.h"
#include "kzm/anim/danimcontroller.h"
#include "kzm/anim/danimlayer.h"
#include "kzm/anim/dskeleton.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <memory>
#include <vector>

namespace {

using WC = DAnimController::WeightController;

TEST(WeightController, KeepsTheSetShareAndTheOthersProportions) {
  WC w;
  int a = w.Add(-1);
  EXPECT_FLOAT_EQ(w.GetWeight(a), 1);
  int b = w.Add(-1);
  EXPECT_NE(a, b);
  EXPECT_FLOAT_EQ(w.GetWeight(a), 0.5f);
  EXPECT_FLOAT_EQ(w.GetWeight(b), 0.5f);
  w.SetWeight(b, 0.25f);
  EXPECT_FLOAT_EQ(w.GetWeight(b), 0.25f);
  EXPECT_FLOAT_EQ(w.GetWeight(a), 0.75f);
  int c = w.Add(0.5f);
  EXPECT_FLOAT_EQ(w.GetWeight(c), 0.5f);
  EXPECT_FLOAT_EQ(w.GetWeight(a), 0.375f); // 3:1 kept
  EXPECT_FLOAT_EQ(w.GetWeight(b), 0.125f);
  w.SetWeight(a, 7); // 1 or more: everything else 0
  EXPECT_EQ(w.GetWeight(a), 1);
  EXPECT_EQ(w.GetWeight(b), 0);
  w.SetWeight(b, 0.2f); // others sum 1: share kept
  EXPECT_FLOAT_EQ(w.GetWeight(b), 0.2f);
  w.SetWeight(a, 1);
  w.SetWeight(a, 0.5f); // the others sum 0: they restart at equal shares
  EXPECT_FLOAT_EQ(w.GetWeight(a), 0.5f);
  EXPECT_FLOAT_EQ(w.GetWeight(b), 0.25f);
  EXPECT_FLOAT_EQ(w.GetWeight(c), 0.25f);
  w.SetWeight(a, -3); // negative counts as 0
  EXPECT_EQ(w.GetWeight(a), 0);
  w.Remove(b);
  EXPECT_EQ(w.GetCount(), 2);
  EXPECT_FLOAT_EQ(w.GetWeight(c), 1);
  EXPECT_EQ(w.GetWeight(b), 0); // gone reads as 0
  w.SetWeight(c, 0);
  w.Remove(a); // sum 0 left: equal shares
  EXPECT_FLOAT_EQ(w.GetWeight(c), 1);
  w.SetWeight(c, 0.5f); // a lone id stays at 1
  EXPECT_EQ(w.GetWeight(c), 1);
}

// One-track clip of the given duration with keys (time, x) turning about z
// by 90 degrees per second of key time.
std::unique_ptr<DAnimSequence> Clip(float duration,
                                    std::initializer_list<std::pair<float, float>> keys) {
  auto q = std::make_unique<DAnimSequence>("clip");
  q->SetDuration(duration);
  auto *t = new DAnimTrack;
  for (auto [time, x] : keys) {
    DAnimKey k;
    k.time = time;
    k.position[0] = x;
    k.rotation.FromAxisAngle(DVector3(0, 0, 1), time * float(M_PI) / 2);
    t->AddKey(k);
  }
  q->SetTrack(t, 0);
  return q;
}

struct Played {
  DAnimController c;
  DAnimController::BlendObject *Entry(size_t i) { return c.GetEntries()[i]; }
};

TEST(Layers, PlayRestartsWithoutOvershootAndEndsAtTheDuration) {
  auto q = Clip(1, {{0, 0}, {1, 1}});
  Played p;
  p.c.Play(q.get(), new DAnimLayerPlay(2, 1), -1);
  p.c.Update(1.2f);
  EXPECT_EQ(p.Entry(0)->GetTime(), 0);
  p.c.Update(1.2f);
  EXPECT_EQ(p.Entry(0)->GetTime(), 1);
  EXPECT_EQ(p.Entry(0)->GetLayer(), nullptr);
  EXPECT_EQ(p.c.GetEntries().size(), 1u);
  p.c.Update(0.1f); // removed on the update after it finished
  EXPECT_TRUE(p.c.GetEntries().empty());
  EXPECT_EQ(p.c.GetWeightController()->GetCount(), 0);
}

TEST(Layers, ReversedAndLoopingAndTimeConstraint) {
  auto q = Clip(1, {{0, 0}, {1, 1}});
  Played p;
  p.c.AddLayer(q.get(), new DAnimLayerPlayReversed(2, 2), -1);
  p.c.AddLayer(q.get(), new DAnimLayerPlay(0, 1), -1); // count 0: for ever
  p.c.AddLayer(q.get(), new DAnimLayerTimeConstraint(0.5f), -1);
  p.c.Update(0.3f);
  EXPECT_FLOAT_EQ(p.Entry(0)->GetTime(), 1); // below 0 once: starts again at the end
  p.c.Update(0.3f);
  EXPECT_FLOAT_EQ(p.Entry(0)->GetTime(), 0.4f);
  for (int i = 0; i < 20; i++) p.c.Update(0.3f);
  EXPECT_EQ(p.c.GetEntries().size(), 2u); // the reversed one finished and went
  EXPECT_TRUE(p.Entry(0)->GetLayer());    // the endless one still plays
  DAnimLayer *steer = p.Entry(1)->GetLayer();
  const float offsets[] = {-1, 0.2f, 2}, times[] = {0, 0.7f, 1};
  for (int i = 0; i < 3; i++) {
    steer->Update(offsets[i]);
    EXPECT_FLOAT_EQ(p.Entry(1)->GetTime(), times[i]);
  }
  p.c.Stop();
  EXPECT_FALSE(p.c.IsEnabled());
  EXPECT_TRUE(p.c.GetEntries().empty());
}

TEST(Layers, GotoWeightRisesThenHandsOverToPlay) {
  auto q = Clip(1, {{0, 0}, {1, 1}});
  Played p;
  p.c.AddLayer(q.get(), new DAnimLayerTimeConstraint(0), -1);
  p.c.AddLayer(q.get(), new DAnimLayerGotoWeight(1, 2, new DAnimLayerPlay(1, 1)), 0);
  EXPECT_EQ(p.Entry(1)->GetWeight(), 0);
  p.c.Update(0.1f);
  EXPECT_NEAR(p.Entry(1)->GetWeight(), 0.2f, 1e-6);
  EXPECT_EQ(p.Entry(1)->GetTime(), 0); // the clip waits for the weight
  for (int i = 0; i < 4; i++) p.c.Update(0.1f);
  EXPECT_EQ(p.Entry(1)->GetWeight(), 1);
  EXPECT_EQ(p.Entry(0)->GetWeight(), 0);
  DAnimLayer *play = p.Entry(1)->GetLayer();
  ASSERT_TRUE(play);
  EXPECT_EQ(play->GetEntry(), p.Entry(1));
  EXPECT_EQ(play->GetNext(), nullptr);
  int updates = 0;
  while (p.Entry(1)->GetLayer() && updates < 20) p.c.Update(0.1f), updates++;
  EXPECT_GE(updates, 10); // played once through at speed 1
  EXPECT_LE(updates, 11);
  EXPECT_EQ(p.Entry(1)->GetTime(), 1);
  p.c.Update(0.1f);
  EXPECT_EQ(p.c.GetEntries().size(), 1u);
  EXPECT_EQ(p.Entry(0)->GetWeight(), 1);
}

TEST(Layers, GotoWeightWithoutAPartnerFinishesAtOnce) {
  auto q = Clip(1, {{0, 0}, {1, 1}});
  Played p;
  p.c.AddLayer(q.get(), new DAnimLayerGotoWeight(0, 1, new DAnimLayerPlay(1, 1)), -1);
  p.c.Update(0.5f);
  EXPECT_EQ(p.Entry(0)->GetWeight(), 1);
  EXPECT_EQ(p.Entry(0)->GetTime(), 0);
  p.c.Update(0.5f);
  EXPECT_EQ(p.Entry(0)->GetTime(), 0.5f);
  p.c.AddLayer(nullptr, new DAnimLayerPlay(1, 1), -1); // nothing added, chain freed
  EXPECT_EQ(p.c.GetEntries().size(), 1u);
}

// A chain its maker keeps plays again exactly like a fresh one, and
// finishing, clearing or stopping it leaves it alive and detached (the
// layers live on the stack here: deleting one would be caught).
TEST(Layers, KeptChainsPlayAgainLikeFreshOnesAndAreNeverDeleted) {
  auto q = Clip(1, {{0, 0}, {1, 1}});
  Played p;
  p.c.AddLayer(q.get(), new DAnimLayerTimeConstraint(0), -1);
  // Times and weights of the second entry until it goes.
  auto trace = [&](DAnimLayer *chain) {
    std::vector<std::pair<float, float>> seen;
    p.c.AddLayer(q.get(), chain, -1);
    for (int i = 0; i < 100 && p.c.GetEntries().size() == 2; i++) {
      seen.push_back({p.Entry(1)->GetTime(), p.Entry(1)->GetWeight()});
      p.c.Update(0.07f);
    }
    EXPECT_EQ(p.c.GetEntries().size(), 1u);
    return seen;
  };
  const auto fresh = trace(new DAnimLayerGotoWeight(
      1, 4,
      new DAnimLayerPlay(1, 2, new DAnimLayerPlayReversed(1, 2, new DAnimLayerGotoWeight(0, 4)))));
  ASSERT_GT(fresh.size(), 10u);

  DAnimLayerGotoWeight out(0, 4);
  DAnimLayerPlayReversed back(1, 2, &out);
  DAnimLayerPlay play(1, 2, &back);
  DAnimLayerGotoWeight in(1, 4, &play);
  DAnimLayer *const chain[] = {&in, &play, &back, &out};
  for (DAnimLayer *l : chain) l->Keep();
  for (int round = 0; round < 2; round++) {
    SCOPED_TRACE(round);
    play.SetCount(1);
    back.SetCount(1);
    EXPECT_EQ(trace(&in), fresh);
    for (const DAnimLayer *l : chain) EXPECT_EQ(l->GetEntry(), nullptr);
  }
  // Stopped half way, the chain is let go, not freed.
  p.c.AddLayer(q.get(), &in, -1);
  for (int i = 0; i < 8; i++) p.c.Update(0.07f);
  EXPECT_EQ(out.GetEntry(), p.Entry(1));
  p.c.Stop();
  for (const DAnimLayer *l : chain) EXPECT_EQ(l->GetEntry(), nullptr);
}

// One bone on track 0 posed from the controller; its animation matrix.
struct Posed {
  DSkeleton s;
  DBone *bone;
  Posed() {
    bone = new DBone("b", nullptr);
    bone->SetTrack(0);
    s.SetRoot(bone);
    s.Prepare();
  }
  void Pose(const DAnimController &c) { s.Animate(nullptr, &c); }
  float X() const { return bone->animMatrix.m[12]; }
  float Angle() const { return std::atan2(bone->animMatrix.m[1], bone->animMatrix.m[0]); }
};

DAnimController::BlendObject *At(DAnimController &c, DAnimSequence *q, float t, float w = -1) {
  c.AddLayer(q, new DAnimLayerTimeConstraint(t), w);
  c.GetEntries().back()->SetTime(t);
  return c.GetEntries().back();
}

TEST(Sampling, AtAKeyBetweenKeysAndPastTheEnd) {
  auto q = Clip(2, {{0, 1}, {1, 3}, {2, 5}});
  struct Case {
    float t, x, angle;
  } cases[] = {
      {0, 1, 0},
      {1, 3, float(M_PI) / 2},
      {0.5f, 2, float(M_PI) / 4},
      {1.5f, 4, 3 * float(M_PI) / 4},
      {2, 5, float(M_PI)},
      {3.5f, 5, float(M_PI)},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.t);
    DAnimController ctl;
    Posed p;
    At(ctl, q.get(), c.t);
    p.Pose(ctl);
    EXPECT_NEAR(p.X(), c.x, 1e-5);
    EXPECT_NEAR(std::fabs(p.Angle()), c.angle, 1e-4);
  }
}

TEST(Sampling, ZeroDurationAndKeysAtOneTimeGiveTheFirstKey) {
  auto zero = Clip(0, {{0, 1}, {1, 3}});
  auto twins = Clip(1, {{0.5f, 1}, {0.5f, 3}});
  struct Case {
    const char *name;
    DAnimSequence *q;
    float t, x;
  } cases[] = {{"duration 0", zero.get(), 0, 1},
               {"duration 0, time past it", zero.get(), 0.7f, 1},
               {"two keys at one time, before them", twins.get(), 0.2f, 1}};
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    DAnimController ctl;
    Posed p;
    At(ctl, c.q, c.t);
    p.Pose(ctl);
    EXPECT_EQ(p.X(), c.x);
    for (float e : p.bone->animMatrix.m) EXPECT_FALSE(std::isnan(e));
  }
}

TEST(Sampling, TwoHalfEntriesKeepTheRotationAndAddPartialMoves) {
  auto q = Clip(2, {{0, 1}, {1, 3}});
  DAnimController one, two;
  At(one, q.get(), 0.5f);
  At(two, q.get(), 0.5f);
  At(two, q.get(), 0.5f);
  EXPECT_FLOAT_EQ(two.GetEntries()[0]->GetWeight(), 0.5f);
  Posed a, b;
  a.Pose(one);
  b.Pose(two);
  EXPECT_NEAR(a.Angle(), b.Angle(), 1e-5);
  EXPECT_NEAR(a.X(), 2, 1e-5);        // 1 + 0.5 x 1 x 2
  EXPECT_NEAR(b.X(), 2 * 1.5f, 1e-5); // each 1 + 0.5 x 0.5 x 2
}

// A root on track 0 with children on tracks 1..5 and 40, and a clip with
// keys in slots 0, 1, 2 and 4 (slot 3 empty, slot 5 a track without keys);
// slot 2's key times differ from the others' unless shared is set.
struct Rig {
  DSkeleton s;
  Rig() {
    DBone *root = new DBone("r", nullptr);
    root->SetTrack(0);
    s.SetRoot(root);
    for (int t : {1, 2, 3, 4, 5, 40}) root->AddChild("c")->SetTrack(t);
    s.Prepare();
  }
  std::vector<float> Pose(const DAnimController &c) {
    s.Animate(nullptr, &c);
    std::vector<float> m;
    for (const DBone *b : s.GetBones()) m.insert(m.end(), b->animMatrix.m, b->animMatrix.m + 16);
    return m;
  }
};

std::unique_ptr<DAnimSequence> Tracks(bool shared) {
  auto q = std::make_unique<DAnimSequence>("tracks");
  q->SetDuration(1.5f);
  for (int slot : {0, 1, 2, 4}) {
    auto *t = new DAnimTrack;
    const float times[] = {0, 0.4f, 0.9f, 1.5f}, other[] = {0, 0.5f, 1, 1.5f};
    for (int k = 0; k < 4; k++) {
      DAnimKey key;
      key.time = slot == 2 && !shared ? other[k] : times[k];
      key.position[0] = float(slot + k), key.position[2] = float(k * k);
      key.rotation.FromAxisAngle(DVector3(1, float(slot), 2), float(k) - 1.2f);
      t->AddKey(key);
    }
    q->SetTrack(t, slot);
  }
  q->SetTrack(new DAnimTrack, 5);
  return q;
}

// Sampling reads a packed copy of the keys (time-major when all tracks share
// their times, track by track otherwise); it must give the tracks' own
// results bit for bit, and a key changed after packing must be seen.
TEST(Sampling, PackedKeysGiveTheTracksResults) {
  for (bool shared : {true, false}) {
    SCOPED_TRACE(shared ? "shared key times" : "own key times");
    auto q = Tracks(shared), r = Tracks(true);
    for (float t : {-0.5f, 0.0f, 0.4f, 0.45f, 0.7f, 1.0f, 1.49f, 1.5f, 2.0f}) {
      SCOPED_TRACE(t);
      DAnimController one, two;
      At(one, q.get(), t);
      At(two, q.get(), t, 0.3f);
      At(two, r.get(), 1.5f - t);
      ASSERT_TRUE(q->IsPacked());
      int n, stride;
      q->GetPackedKeys(0, n, stride);
      EXPECT_EQ(stride, shared ? 6 : 1);
      Rig packed, tracks;
      std::vector<float> a = packed.Pose(one), b = packed.Pose(two);
      q->GetTrack(0)->GetKey(0); // may change the key: the packed copy is stale
      r->GetTrack(0)->GetKey(0);
      ASSERT_FALSE(q->IsPacked());
      EXPECT_EQ(tracks.Pose(one), a);
      EXPECT_EQ(tracks.Pose(two), b);
      const DMatrix4 identity;
      for (int bone : {3, 5, 6}) // slot 3 empty, slot 5 without keys, track 40
        EXPECT_EQ(std::vector<float>(a.begin() + 16 * bone, a.begin() + 16 * bone + 16),
                  std::vector<float>(identity.m, identity.m + 16));
      q->Pack();
      r->Pack();
    }
  }
  auto q = Tracks(true);
  DAnimController c;
  At(c, q.get(), 0.4f);
  Rig rig;
  EXPECT_EQ(rig.Pose(c)[12], 1); // slot 0, key 1
  q->GetTrack(0)->GetKey(1)->position[0] = 7;
  EXPECT_EQ(rig.Pose(c)[12], 7);
  // Every change of keys or slots makes the copy stale.
  DAnimTrack *t = q->GetTrack(0);
  const std::function<void()> changes[] = {
      [&] { t->RemoveKey(1); },
      [&] { t->AddKey(DAnimKey()); },
      [&] { q->SetTrack(new DAnimTrack, 6); },
      [&] { q->RemoveTrack(6); },
  };
  for (const auto &change : changes) {
    c.AddLayer(q.get(), new DAnimLayerTimeConstraint(0.4f), -1); // packs again
    ASSERT_TRUE(q->IsPacked());
    change();
    EXPECT_FALSE(q->IsPacked());
  }
  // Slot 0 now has keys at 0, 0.9, 1.5 and 0: the others' times no longer.
  Rig stale;
  std::vector<float> m = stale.Pose(c);
  q->Pack();
  int n, stride;
  q->GetPackedKeys(0, n, stride);
  EXPECT_EQ(n, 4);
  EXPECT_EQ(stride, 1);
  EXPECT_EQ(rig.Pose(c), m);
}

TEST(Sampling, WithoutSamplesTheMatrixKeepsItsValue) {
  DAnimSequence empty("none"); // no track in slot 0
  DAnimController c;
  Posed p;
  p.bone->animMatrix.m[12] = 9;
  At(c, &empty, 0);
  p.Pose(c);
  EXPECT_EQ(p.X(), 9);
  EXPECT_EQ(p.bone->worldMatrix.m[12], 9);
}

TEST(Track, FindKeysFromTheGuess) {
  auto q = Clip(3, {{0, 0}, {1, 0}, {2, 0}, {3, 0}});
  const DAnimTrack *t = q->GetTrack(0);
  const DAnimKey *prev, *next;
  t->FindKeys(1.5f, 0, prev, next);
  EXPECT_EQ(prev->time, 1);
  EXPECT_EQ(next->time, 2);
  t->FindKeys(1.5f, 1, prev, next);
  EXPECT_EQ(prev->time, 1);
  EXPECT_EQ(next->time, 2);
  t->FindKeys(-1, 0, prev, next); // before the first key
  EXPECT_EQ(prev->time, 0);
  EXPECT_EQ(next->time, 1);
  t->FindKeys(5, 99, prev, next); // guess clamped, off the end
  EXPECT_EQ(prev->time, 3);
  EXPECT_EQ(next, nullptr);
  t->FindKeys(0.5f, 3, prev, next); // guess beyond t: the pair at the guess
  EXPECT_EQ(prev->time, 2);
  EXPECT_EQ(next->time, 3);
  DAnimTrack none;
  none.FindKeys(1, 0, prev, next);
  EXPECT_EQ(prev, nullptr);
  EXPECT_EQ(next, nullptr);
}

TEST(Limits, KeysTracksAndSequences) {
  DAnimTrack t;
  for (int i = 0; i < 500; i++) ASSERT_TRUE(t.AddKey(DAnimKey()));
  EXPECT_FALSE(t.AddKey(DAnimKey()));
  EXPECT_EQ(t.GetKeyCount(), 500);
  t.RemoveKey(0);
  t.RemoveKey(600);
  EXPECT_EQ(t.GetKeyCount(), 499);

  DAnimSequence q;
  EXPECT_EQ(q.SetTrack(new DAnimTrack, 98), 98);
  EXPECT_EQ(q.GetTrackCount(), 99);
  auto *spare = new DAnimTrack;
  EXPECT_EQ(q.SetTrack(spare, 5), -1); // 99 counted: nothing more
  delete spare;
  DAnimSequence r;
  EXPECT_EQ(r.SetTrack(nullptr, -5), 0); // empty slot keeps numbering
  EXPECT_EQ(r.SetTrack(new DAnimTrack, 200), 1);
  EXPECT_EQ(r.SetTrack(new DAnimTrack, 1), 1); // replaces, the old one freed
  r.RemoveTrack(1);
  EXPECT_EQ(r.GetTrack(1), nullptr);
  EXPECT_EQ(r.GetTrackCount(), 2);

  DAnimation a;
  for (int i = 0; i < 19; i++) ASSERT_TRUE(a.AddSequence(new DAnimSequence("s")));
  auto *extra = new DAnimSequence("x");
  EXPECT_FALSE(a.AddSequence(extra));
  delete extra;
  EXPECT_FALSE(a.RemoveSequence(19));
  EXPECT_TRUE(a.RemoveSequence(0));
  EXPECT_EQ(a.GetSequenceCount(), 18);
  EXPECT_EQ(a.GetFrameTime(), 0.033f);
}

TEST(Cut, RebasesTimesKeepsSlotsAndRespectsTheLimit) {
  DAnimation a;
  auto src = std::make_unique<DAnimSequence>("all");
  src->SetDuration(4);
  src->SetTrack(nullptr, 0);
  for (int slot : {1, 2}) {
    auto *t = new DAnimTrack;
    for (int k = 0; k < 5; k++) {
      DAnimKey key;
      key.time = float(k) + (slot == 2 ? 0.25f : 0);
      key.position[1] = float(10 * k);
      t->AddKey(key);
    }
    src->SetTrack(t, slot);
  }
  a.AddSequence(src.release());
  ASSERT_TRUE(a.CutSequence(0, "mid", 1, 4));
  ASSERT_EQ(a.GetSequenceCount(), 2);
  DAnimSequence *cut = a.GetSequence(1);
  EXPECT_STREQ(cut->GetName(), "mid");
  EXPECT_EQ(cut->GetTrack(0), nullptr);
  ASSERT_TRUE(cut->GetTrack(1) && cut->GetTrack(2));
  ASSERT_EQ(cut->GetTrack(1)->GetKeyCount(), 3);
  EXPECT_EQ(cut->GetTrack(1)->GetKey(0)->time, 0);
  EXPECT_EQ(cut->GetTrack(1)->GetKey(2)->time, 2);
  EXPECT_EQ(cut->GetTrack(1)->GetKey(0)->position[1], 10);
  EXPECT_EQ(cut->GetTrack(2)->GetKey(2)->time, 2);
  EXPECT_EQ(cut->GetDuration(), 2);
  ASSERT_TRUE(a.CutSequence(0, "tail", 3, 99)); // as far as the keys go
  EXPECT_EQ(a.GetSequence(2)->GetTrack(1)->GetKeyCount(), 2);
  EXPECT_EQ(a.GetSequence(2)->GetDuration(), 1);

  EXPECT_FALSE(a.CutSequence(5, "none", 0, 1));
  DAnimSequence *noTracks = new DAnimSequence("empty");
  a.AddSequence(noTracks);
  EXPECT_FALSE(a.CutSequence(3, "none", 0, 1));
  while (a.GetSequenceCount() < 19) a.AddSequence(new DAnimSequence("fill"));
  EXPECT_FALSE(a.CutSequence(0, "full", 0, 2));
  EXPECT_EQ(a.GetSequenceCount(), 19);
}

TEST(Sequence, LongestTrackByLastKeyFirstOnATie) {
  DAnimSequence q;
  auto track = [](float last) {
    auto *t = new DAnimTrack;
    DAnimKey k;
    k.time = last;
    t->AddKey(k);
    return t;
  };
  q.SetTrack(new DAnimTrack, 0); // no keys: passed over
  q.SetTrack(track(2), 1);
  q.SetTrack(track(3), 3);
  q.SetTrack(track(3), 4);
  EXPECT_EQ(q.GetLongestTrack(), q.GetTrack(3));
  EXPECT_EQ(DAnimSequence().GetLongestTrack(), nullptr);
}

} // namespace
