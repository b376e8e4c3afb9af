// Layers drive one blend entry's clip time or weight; when one is done its
// next layer takes over and the finished one deletes itself. A chain is
// built back to front: each constructor takes the layer that follows it.
// A kept layer belongs to its maker, who plays it again: finishing or
// clearing leaves it alive and detached (no entry), never deleted.
#pragma once

#include "kzm/anim/danimcontroller.h"

class DAnimLayer {
public:
  explicit DAnimLayer(DAnimLayer *nextLayer = nullptr);
  virtual ~DAnimLayer() = default; // the chain's owner deletes the others
  DAnimLayer(const DAnimLayer &) = delete;
  DAnimLayer &operator=(const DAnimLayer &) = delete;

  // x: the time step in seconds (an offset for the time constraint).
  virtual void Update(float x) = 0;

  DAnimLayer *GetNext() const { return next_; }
  DAnimController::BlendObject *GetEntry() const { return entry_; }
  void SetEntry(DAnimController::BlendObject *e) { entry_ = e; }
  void Keep() { kept_ = true; }
  // Deletes this layer and every one after it; kept ones are only detached.
  static void DeleteChain(DAnimLayer *layer);

protected:
  // Hands the entry to the next layer and deletes this one: the caller must
  // not touch the layer afterwards.
  void Finish();
  float Duration() const;

  DAnimLayer *next_;
  DAnimController::BlendObject *entry_ = nullptr;
  bool kept_ = false;
};

// Plays forward count times (0 or less: for ever) at speed.
class DAnimLayerPlay : public DAnimLayer {
public:
  DAnimLayerPlay(int count, float speed, DAnimLayer *nextLayer = nullptr)
      : DAnimLayer(nextLayer), count_(count), speed_(speed) {}
  void Update(float dt) override;
  void SetCount(int count) { count_ = count; } // a kept layer played again

private:
  int count_;
  float speed_;
};

class DAnimLayerPlayReversed : public DAnimLayer {
public:
  DAnimLayerPlayReversed(int count, float speed, DAnimLayer *nextLayer = nullptr)
      : DAnimLayer(nextLayer), count_(count), speed_(speed) {}
  void Update(float dt) override;
  void SetCount(int count) { count_ = count; } // a kept layer played again

private:
  int count_;
  float speed_;
};

// Holds the clip at base time + the owner's offset; never finishes.
class DAnimLayerTimeConstraint : public DAnimLayer {
public:
  explicit DAnimLayerTimeConstraint(float baseTime, DAnimLayer *nextLayer = nullptr)
      : DAnimLayer(nextLayer), baseTime_(baseTime) {}
  void Update(float offset) override;

private:
  float baseTime_;
};

// Moves the entry's weight towards target at rate per second.
class DAnimLayerGotoWeight : public DAnimLayer {
public:
  DAnimLayerGotoWeight(float targetWeight, float rate, DAnimLayer *nextLayer = nullptr)
      : DAnimLayer(nextLayer), rate_(rate), targetWeight_(targetWeight) {}
  void Update(float dt) override;

private:
  float rate_;
  float targetWeight_;
};
