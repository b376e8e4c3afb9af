// The clips playing on one skeleton. Each playing clip is a blend entry with
// its own clip time, a weight held by the weight controller (weights always
// sum to 1) and a chain of layers that drive the time or the weight and hand
// over to the next layer when done. DSkeleton::Animate samples every entry.
#pragma once

#include <cstddef>
#include <utility>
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
    int GetCount() const { return int(weights_.size()); }
    void Reserve(int count) { weights_.reserve(size_t(count)); }

  private:
    float sumOthers(int id) const;

    // By id; ids only grow, so a new one goes last. A vector keeps its room
    // when entries come and go, so playing gestures allocates nothing.
    std::vector<std::pair<int, float>> weights_;
    int idCounter_ = 0;
  };

  class BlendObject {
  public:
    explicit BlendObject(DAnimSequence *clip) : sequence_(clip) {}
    virtual ~BlendObject();
    BlendObject(const BlendObject &) = delete;
    BlendObject &operator=(const BlendObject &) = delete;

    // Deletes the current chain and takes the new one.
    void SetLayer(DAnimLayer *chain);
    void ClearLayers();
    DAnimLayer *GetLayer() const { return layer_; }

    DAnimSequence *GetSequence() const { return sequence_; }
    float GetTime() const { return time_; }
    void SetTime(float t) { time_ = t; }
    float GetWeight() const {
      return weightController_ ? weightController_->GetWeight(weightId_) : 0;
    }
    void SetWeight(float w) {
      if (weightController_) weightController_->SetWeight(weightId_, w);
    }
    int GetWeightId() const { return weightId_; }
    WeightController *GetWeightController() const { return weightController_; }

  private:
    friend class DAnimController;
    friend class DAnimLayer;

    DAnimSequence *sequence_;
    int weightId_ = 0;
    WeightController *weightController_ = nullptr;
    float time_ = 0;
    DAnimLayer *layer_ = nullptr;
  };

  DAnimController() = default;
  ~DAnimController();
  DAnimController(const DAnimController &) = delete;
  DAnimController &operator=(const DAnimController &) = delete;

  // Adds a playing clip and takes the chain; a null sequence adds nothing
  // (the chain is freed). weight < 0: an equal share.
  void AddLayer(DAnimSequence *clip, DAnimLayer *chain, float weight);
  void Play(DAnimSequence *clip, DAnimLayer *chain, float weight);
  void RemoveAll();
  void Stop();
  // Room for this many playing clips, so that starting and ending them
  // up to that many allocates nothing.
  void Reserve(int count);
  // Advances every entry; an entry whose chain has finished goes.
  void Update(float dt);

  const std::vector<BlendObject *> &GetEntries() const { return entries_; }
  WeightController *GetWeightController() { return &weightController_; }
  bool IsEnabled() const { return enabled_; }
  void SetEnabled(bool on) { enabled_ = on; }

private:
  void removeEntry(size_t i);

  WeightController weightController_;
  std::vector<BlendObject *> entries_;
  std::vector<BlendObject *> spare_; // removed entries, reused by AddLayer
  bool enabled_ = false;
};
