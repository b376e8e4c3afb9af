#include "kzm/anim/danimlayer.h"

#include "kzm/anim/danimation.h"

#include <cmath>

DAnimLayer::DAnimLayer(DAnimLayer *next) : next(next) {
  if (next) next->entry = nullptr;
}

void DAnimLayer::DeleteChain(DAnimLayer *layer) {
  while (layer) {
    DAnimLayer *after = layer->next;
    delete layer;
    layer = after;
  }
}

void DAnimLayer::Finish() {
  if (entry) entry->layer = next;
  delete this;
}

float DAnimLayer::Duration() const { return entry->sequence->GetDuration(); }

void DAnimLayerPlay::Update(float dt) {
  if (!entry) return;
  entry->SetTime(entry->GetTime() + speed * dt);
  if (entry->GetTime() > Duration()) {
    if (--count == 0) {
      entry->SetTime(Duration());
      Finish();
      return;
    }
    entry->SetTime(0); // the overshoot is not carried into the next round
  }
}

void DAnimLayerPlayReversed::Update(float dt) {
  if (!entry) return;
  entry->SetTime(entry->GetTime() - speed * dt);
  if (entry->GetTime() < 0) {
    if (--count == 0) {
      entry->SetTime(0);
      Finish();
      return;
    }
    entry->SetTime(Duration());
  }
}

void DAnimLayerTimeConstraint::Update(float offset) {
  if (!entry) return;
  float t = baseTime + offset;
  if (t > Duration()) t = Duration();
  if (t < 0) t = 0;
  entry->SetTime(t);
}

void DAnimLayerGotoWeight::Update(float dt) {
  if (!entry) return;
  DAnimController::WeightController *wc = entry->GetWeightController();
  if (!wc || wc->GetCount() < 2) {
    Finish();
    return;
  }
  float step = std::fabs(rate * dt);
  float w = entry->GetWeight();
  if (w > targetWeight) {
    entry->SetWeight(w - step);
    if (entry->GetWeight() <= targetWeight) {
      entry->SetWeight(targetWeight);
      Finish();
    }
  } else if (w < targetWeight) {
    entry->SetWeight(w + step);
    if (entry->GetWeight() >= targetWeight) {
      entry->SetWeight(targetWeight);
      Finish();
    }
  } else {
    Finish();
  }
}
