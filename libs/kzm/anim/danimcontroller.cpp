/*
 * Starts, advances and retires playing clips. AddLayer gives an entry a weight id and a layer
 * chain, Update lets the head of each chain act on its entry, and removeEntry gives the id back
 * and parks the object in spare_ for the next AddLayer. Weights sit in a table sorted by id that
 * is rescaled to a sum of 1, so changing one clip's weight moves the others too.
 */
#include "kzm/anim/danimcontroller.h"

#include "kzm/anim/danimation.h"
#include "kzm/anim/danimlayer.h"

#include <algorithm>

namespace {

// Where id stands or would stand in the table sorted by id.
template <class Weights> auto LowerBound(Weights &weights, int id) {
  return std::lower_bound(weights.begin(), weights.end(), id,
                          [](const auto &e, int key) { return e.first < key; });
}

// The weight of id, or end.
template <class Weights> auto FindId(Weights &weights, int id) {
  auto it = LowerBound(weights, id);
  return it != weights.end() && it->first == id ? it : weights.end();
}

} // namespace

int DAnimController::WeightController::Add(float weight) {
  // The new id is not counted yet: a third clip gets 1 / (2 + 1), and SetWeight then scales the
  // first two to share the other 2/3.
  if (weight < 0) weight = 1.0f / float(weights_.size() + 1);
  int id = ++idCounter_;
  while (FindId(weights_, id) != weights_.end()) id = ++idCounter_;
  weights_.insert(LowerBound(weights_, id), {id, weight});
  SetWeight(id, weight);
  return id;
}

// The id gets exactly w of the total; the others keep their proportions.
void DAnimController::WeightController::SetWeight(int id, float w) {
  auto it = FindId(weights_, id);
  if (it == weights_.end()) return;
  if (w < 0) w = 0;
  if (w >= 1) {
    for (auto &e : weights_) e.second = 0;
    it->second = 1;
    return;
  }
  if (weights_.size() == 1) {
    it->second = 1;
    return;
  }
  float others = sumOthers(id);
  // With the others all at 0, the weight computed below would be 0 for any w, so they first get
  // equal shares.
  while (others == 0) {
    for (auto &e : weights_)
      if (e.first != id) e.second = 0.1f;
    others = sumOthers(id);
  }
  // Solves x / (others + x) = w for x: others 0.6 and w 0.25 give x = 0.2, and Normalize divides
  // by 0.8 to reach 0.25.
  it->second = w * others / (1 - w);
  Normalize();
}

float DAnimController::WeightController::GetWeight(int id) const {
  auto it = FindId(weights_, id);
  return it == weights_.end() ? 0 : it->second;
}

void DAnimController::WeightController::Remove(int id) {
  auto it = FindId(weights_, id);
  if (it != weights_.end()) weights_.erase(it);
  Normalize();
}

void DAnimController::WeightController::Normalize() {
  if (weights_.empty()) return;
  float sum = 0;
  for (auto &e : weights_) sum += e.second;
  // The sum is 0 after removing an entry that held all the weight; two left at 0 then get 0.5
  // each.
  for (auto &e : weights_) e.second = sum != 0 ? e.second / sum : 1.0f / float(weights_.size());
}

float DAnimController::WeightController::sumOthers(int id) const {
  float s = 0;
  for (auto &e : weights_)
    if (e.first != id) s += e.second;
  return s;
}

DAnimController::BlendObject::~BlendObject() { ClearLayers(); }

void DAnimController::BlendObject::SetLayer(DAnimLayer *chain) {
  ClearLayers();
  layer_ = chain;
  // Every layer gets the entry now, because Finish only moves the entry's layer pointer on and
  // does not attach the next layer.
  for (DAnimLayer *l = chain; l; l = l->GetNext()) l->SetEntry(this);
}

void DAnimController::BlendObject::ClearLayers() {
  DAnimLayer::DeleteChain(layer_);
  layer_ = nullptr;
}

DAnimController::~DAnimController() {
  RemoveAll();
  for (BlendObject *e : spare_) delete e;
}

void DAnimController::AddLayer(DAnimSequence *clip, DAnimLayer *chain, float weight) {
  if (!clip) {
    DAnimLayer::DeleteChain(chain);
    return;
  }
  if (!clip->IsPacked()) clip->Pack(); // its keys were changed since
  BlendObject *entry;
  if (spare_.empty()) {
    entry = new BlendObject(clip);
  } else {
    entry = spare_.back();
    spare_.pop_back();
    entry->sequence_ = clip;
    // A reused entry still holds the time its last clip ended at.
    entry->time_ = 0;
  }
  entry->weightController_ = &weightController_;
  entry->weightId_ = weightController_.Add(weight);
  entry->SetLayer(chain);
  entries_.push_back(entry);
}

void DAnimController::Reserve(int count) {
  entries_.reserve(size_t(count));
  spare_.reserve(size_t(count));
  weightController_.Reserve(count);
  while (entries_.size() + spare_.size() < size_t(count))
    spare_.push_back(new BlendObject(nullptr));
}

void DAnimController::Play(DAnimSequence *clip, DAnimLayer *chain, float weight) {
  // The new entry is then alone in the weight table, so it ends up with weight 1 whatever was
  // passed.
  RemoveAll();
  AddLayer(clip, chain, weight);
}

void DAnimController::RemoveAll() {
  while (!entries_.empty()) removeEntry(entries_.size() - 1);
}

void DAnimController::Stop() {
  enabled_ = false;
  RemoveAll();
}

// An entry whose chain finishes in this update goes in the next one.
void DAnimController::Update(float dt) {
  for (size_t i = 0; i < entries_.size();) {
    if (entries_[i]->layer_) {
      entries_[i]->layer_->Update(dt);
      i++;
    } else {
      // No step of i here: the erase moves the next entry into this place.
      removeEntry(i);
    }
  }
}

void DAnimController::removeEntry(size_t i) {
  BlendObject *e = entries_[i];
  weightController_.Remove(e->weightId_);
  entries_.erase(entries_.begin() + long(i));
  e->ClearLayers();
  spare_.push_back(e);
}
