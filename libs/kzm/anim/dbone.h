// One joint of a skeleton: its bind transform, the transform relative to its
// parent, the animated local transform written by sampling, the posed world
// transform, and up to 9 owned children.
#pragma once

#include "kzm/anim/danimation.h"
#include "kzm/math/dmatrix4.h"
#include "vendax/core/qstring.h"

#include <cstdint>
#include <vector>

class DAnimController;

// Cache-line aligned: each matrix is one line, and what posing reads of
// the rest (parent, track, index) shares one more.
class alignas(64) DBone {
public:
  enum { MAX_CHILDREN = 9 }; // the array has room for 10; one is never used

  DBone();
  DBone(const char *name, DBone *parent);
  ~DBone();
  DBone(const DBone &) = delete;
  DBone &operator=(const DBone &) = delete;

  // Null, creating nothing, when the bone has 9 children already.
  DBone *AddChild(const char *name);
  // This bone, then its direct children, then each child's subtree in order.
  DBone *Find(const char *name);
  bool HasDescendant(const DBone *bone) const;

  // What sampling needs of one playing clip, gathered once per pose; pair
  // is the clip's key pair when it is packed time-major (prev -1: not
  // located, each bone searches).
  struct Clip {
    const DAnimSequence *sequence;
    float time, weight;
    DAnimKeyPair pair;
    float phase; // time / the clip's duration, where a track's key search starts
  };
  // The controller's playing clips, in order, located.
  static void GatherClips(const DAnimController *controller, std::vector<Clip> &clips);

  // Poses this bone and its subtree from the playing clips (see DSkeleton).
  void Animate(DAnimation *animation, const DAnimController *controller);
  // One bone only: the animation matrix from the clips (the last added
  // first); unchanged when none has a key for its track.
  void Sample(const Clip *clips, int count);
  // One bone only: the world matrix from its parent's, which must be current.
  void UpdateWorld();
  // Asks for the memory posing reads and writes of this bone (a hint).
  void PrefetchPose() const {
    __builtin_prefetch(&parent_);
    __builtin_prefetch(&relativeMatrix);
    __builtin_prefetch(&animMatrix, 1);
    __builtin_prefetch(&worldMatrix, 1);
  }
  // Asks for the keys the clips' key search starts at, for clips packed
  // track by track (a hint).
  void PrefetchKeys(const Clip *clips, int count) const;
  void Translate(float x, float y, float z);
  // Debug lines and points of the subtree; colour null: blue root, white
  // others.
  void Draw(const DMatrix4 &model, const uint8_t *rgb);

  qstring GetName() const { return name_; }
  const char *GetNameText() const { return name_.GetCString(); }
  DBone *GetParent() const { return parent_; }
  uint16_t GetIndex() const { return index_; }
  void SetIndex(uint16_t i) { index_ = i; }
  int GetTrack() const { return track_; }
  void SetTrack(int t) { track_ = t; }
  float GetLength() const { return length_; }
  void SetLength(float l) { length_ = l; }
  int GetChildCount() const { return childCount_; }
  DBone *GetChild(int i) const { return i >= 0 && i < childCount_ ? children_[i] : nullptr; }

  // Depth-first pre-order walk (this bone first), without recursion so that
  // a deep chain read from a file cannot exhaust the stack.
  template <class F> void ForEachPreOrder(F f) {
    std::vector<DBone *> stack{this};
    while (!stack.empty()) {
      DBone *b = stack.back();
      stack.pop_back();
      f(b);
      for (int i = b->childCount_ - 1; i >= 0; i--) stack.push_back(b->children_[i]);
    }
  }

  DMatrix4 bindMatrix;
  DMatrix4 relativeMatrix;
  DMatrix4 animMatrix;
  DMatrix4 worldMatrix;
  DMatrix4 centerMatrix;

private:
  DBone *parent_ = nullptr;
  int track_ = -1;
  uint16_t index_ = 0;
  float length_ = 0;
  int childCount_ = 0;
  DBone *children_[MAX_CHILDREN + 1] = {};
  qstring name_;
};
