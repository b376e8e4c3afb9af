// The clips playing on one skeleton. Each playing clip is a blend entry with
// its own clip time, a weight held by the weight controller (weights always
// sum to 1) and a chain of layers that drive the time or the weight and hand
// over to the next layer when done. DSkeleton::Animate samples every entry.
#pragma once

#include <cstddef>
#include <map>
#include <vector>

class DAnimLayer;
class DAnimSequence;

class DAnimController {
public:
  class WeightController {
  public:
    virtual ~WeightController() = default;

    // A negative weight means 1 / (ids + 1). Returns the new id.
    int Add(float weight);
    void SetWeight(int id, float w);
    float GetWeight(int id) const; // 0 for an id not present
    void Remove(int id);
    void Normalize();
    int GetCount() const { return int(weights.size()); }

  private:
    float sumOthers(int id) const;

    std::map<int, float> weights;
    int idCounter = 0;
  };

  class BlendObject {
  public:
    explicit BlendObject(DAnimSequence *sequence) : sequence(sequence) {}
    virtual ~BlendObject();
    BlendObject(const BlendObject &) = delete;
    BlendObject &operator=(const BlendObject &) = delete;

    // Deletes the current chain and takes the new one.
    void SetLayer(DAnimLayer *layer);
    void ClearLayers();
    DAnimLayer *GetLayer() const { return layer; }

    DAnimSequence *GetSequence() const { return sequence; }
    float GetTime() const { return time; }
    void SetTime(float t) { time = t; }
    float GetWeight() const { return weightController ? weightController->GetWeight(weightId) : 0; }
    void SetWeight(float w) {
      if (weightController) weightController->SetWeight(weightId, w);
    }
    int GetWeightId() const { return weightId; }
    WeightController *GetWeightController() const { return weightController; }

  private:
    friend class DAnimController;
    friend class DAnimLayer;

    DAnimSequence *sequence;
    int weightId = 0;
    WeightController *weightController = nullptr;
    float time = 0;
    DAnimLayer *layer = nullptr;
  };

  DAnimController() = default;
  ~DAnimController();
  DAnimController(const DAnimController &) = delete;
  DAnimController &operator=(const DAnimController &) = delete;

  // Adds a playing clip and takes the chain; a null sequence adds nothing
  // (the chain is freed). weight < 0: an equal share.
  void AddLayer(DAnimSequence *sequence, DAnimLayer *chain, float weight);
  void Play(DAnimSequence *sequence, DAnimLayer *chain, float weight);
  void RemoveAll();
  void Stop();
  // Advances every entry; an entry whose chain has finished goes.
  void Update(float dt);

  const std::vector<BlendObject *> &GetEntries() const { return entries; }
  WeightController *GetWeightController() { return &weightController; }
  bool IsEnabled() const { return enabled; }
  void SetEnabled(bool on) { enabled = on; }

private:
  void removeEntry(size_t i);

  WeightController weightController;
  std::vector<BlendObject *> entries;
  bool enabled = false;
};
