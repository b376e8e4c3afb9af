/*
 * Each Update moves its entry's time or weight and calls Finish when the goal is reached, which
 * makes the next layer the entry's head for the following update. A layer without an entry does
 * nothing.
 */
#include "kzm/anim/danimlayer.h"

#include "kzm/anim/danimation.h"

#include <cmath>

DAnimLayer::DAnimLayer(DAnimLayer *nextLayer) : next_(nextLayer) {
  if (next_) next_->entry_ = nullptr;
}

void DAnimLayer::DeleteChain(DAnimLayer *layer) {
  while (layer) {
    DAnimLayer *after = layer->next_;
    if (layer->kept_)
      layer->entry_ = nullptr;
    else
      delete layer;
    layer = after;
  }
}

void DAnimLayer::Finish() {
  // The entry must point to the next layer before this one is deleted.
  if (entry_) entry_->layer_ = next_;
  if (kept_)
    entry_ = nullptr;
  else
    delete this;
}

float DAnimLayer::Duration() const { return entry_->sequence_->GetDuration(); }

void DAnimLayerPlay::Update(float dt) {
  if (!entry_) return;
  entry_->SetTime(entry_->GetTime() + speed_ * dt);
  if (entry_->GetTime() > Duration()) {
    // With a count of 2, the first pass beyond the end restarts the clip and the second holds it
    // at its duration and finishes.
    if (--count_ == 0) {
      entry_->SetTime(Duration());
      Finish();
      return;
    }
    entry_->SetTime(0); // the overshoot is not carried into the next round
  }
}

void DAnimLayerPlayReversed::Update(float dt) {
  if (!entry_) return;
  entry_->SetTime(entry_->GetTime() - speed_ * dt);
  if (entry_->GetTime() < 0) {
    if (--count_ == 0) {
      entry_->SetTime(0);
      Finish();
      return;
    }
    entry_->SetTime(Duration());
  }
}

void DAnimLayerTimeConstraint::Update(float offset) {
  if (!entry_) return;
  float t = baseTime_ + offset;
  if (t > Duration()) t = Duration();
  if (t < 0) t = 0;
  entry_->SetTime(t);
}

void DAnimLayerGotoWeight::Update(float dt) {
  if (!entry_) return;
  DAnimController::WeightController *wc = entry_->GetWeightController();
  // A lone weight is always set back to 1, so a lower target could not be reached.
  if (!wc || wc->GetCount() < 2) {
    Finish();
    return;
  }
  float step = std::fabs(rate_ * dt);
  float w = entry_->GetWeight();
  if (w > targetWeight_) {
    entry_->SetWeight(w - step);
    // Stops an overshoot: from 0.3 with a step of 0.2 the weight lands on 0.1, and a target of 0.2
    // is then set exactly.
    if (entry_->GetWeight() <= targetWeight_) {
      entry_->SetWeight(targetWeight_);
      Finish();
    }
  } else if (w < targetWeight_) {
    entry_->SetWeight(w + step);
    if (entry_->GetWeight() >= targetWeight_) {
      entry_->SetWeight(targetWeight_);
      Finish();
    }
  } else {
    Finish();
  }
}
