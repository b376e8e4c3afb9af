#include "kzm/anim/danimcontroller.h"

#include "kzm/anim/danimlayer.h"

int DAnimController::WeightController::Add(float weight) {
  if (weight < 0) weight = 1.0f / float(weights.size() + 1);
  int id = ++idCounter;
  while (weights.count(id)) id = ++idCounter;
  weights[id] = weight;
  SetWeight(id, weight);
  return id;
}

// The id gets exactly w of the total; the others keep their proportions.
void DAnimController::WeightController::SetWeight(int id, float w) {
  auto it = weights.find(id);
  if (it == weights.end()) return;
  if (w < 0) w = 0;
  if (w >= 1) {
    for (auto &e : weights) e.second = 0;
    it->second = 1;
    return;
  }
  if (weights.size() == 1) {
    it->second = 1;
    return;
  }
  float others = sumOthers(id);
  while (others == 0) {
    for (auto &e : weights)
      if (e.first != id) e.second = 0.1f;
    others = sumOthers(id);
  }
  it->second = w * others / (1 - w);
  Normalize();
}

float DAnimController::WeightController::GetWeight(int id) const {
  auto it = weights.find(id);
  return it == weights.end() ? 0 : it->second;
}

void DAnimController::WeightController::Remove(int id) {
  weights.erase(id);
  Normalize();
}

void DAnimController::WeightController::Normalize() {
  if (weights.empty()) return;
  float sum = 0;
  for (auto &e : weights) sum += e.second;
  for (auto &e : weights) e.second = sum != 0 ? e.second / sum : 1.0f / float(weights.size());
}

float DAnimController::WeightController::sumOthers(int id) const {
  float s = 0;
  for (auto &e : weights)
    if (e.first != id) s += e.second;
  return s;
}

DAnimController::BlendObject::~BlendObject() { ClearLayers(); }

void DAnimController::BlendObject::SetLayer(DAnimLayer *chain) {
  ClearLayers();
  layer = chain;
  for (DAnimLayer *l = chain; l; l = l->GetNext()) l->SetEntry(this);
}

void DAnimController::BlendObject::ClearLayers() {
  DAnimLayer::DeleteChain(layer);
  layer = nullptr;
}

DAnimController::~DAnimController() { RemoveAll(); }

void DAnimController::AddLayer(DAnimSequence *sequence, DAnimLayer *chain, float weight) {
  if (!sequence) {
    DAnimLayer::DeleteChain(chain);
    return;
  }
  auto *entry = new BlendObject(sequence);
  entry->weightController = &weightController;
  entry->weightId = weightController.Add(weight);
  entry->SetLayer(chain);
  entries.push_back(entry);
}

void DAnimController::Play(DAnimSequence *sequence, DAnimLayer *chain, float weight) {
  RemoveAll();
  AddLayer(sequence, chain, weight);
}

void DAnimController::RemoveAll() {
  while (!entries.empty()) removeEntry(entries.size() - 1);
}

void DAnimController::Stop() {
  enabled = false;
  RemoveAll();
}

// An entry whose chain finishes in this update goes in the next one.
void DAnimController::Update(float dt) {
  for (size_t i = 0; i < entries.size();) {
    if (entries[i]->layer) {
      entries[i]->layer->Update(dt);
      i++;
    } else {
      removeEntry(i);
    }
  }
}

void DAnimController::removeEntry(size_t i) {
  BlendObject *e = entries[i];
  weightController.Remove(e->weightId);
  entries.erase(entries.begin() + long(i));
  delete e;
}
