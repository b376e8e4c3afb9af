// A signal graph: the recent history of one number of the simulation (a
// wheel's load, a tyre force, the g-force) as a scrolling line over a
// translucent panel, with its name, its scale limits and the range its shown
// samples covered. The manager keeps four (numbers 0..3) that share one
// panel; each draws its curve in its own colour with its texts stacked.
//
//   SetSource -> Sample (per 1 ms step with STEP_MODE, else per frame)
//   Paint once a frame, after the info text
//
// Sampling is a ring write: no allocation, cheap enough for every step. The
// ring's samples are written by the physics thread with physics.async while
// the main thread paints them; each sample is one aligned float, so a frame
// may mix old and new samples but never sees a torn value.
#pragma once

#include "vendax/core/qstring.h"

#include <atomic>
#include <cstdint>

class RSignalGraph {
public:
  enum { STEP_MODE = 1, DELTA_MODE = 2 };
  enum { MAX_SAMPLES = 1000 };

  RSignalGraph(int number, int flags);
  ~RSignalGraph() = default;
  RSignalGraph(const RSignalGraph &) = delete;
  RSignalGraph &operator=(const RSignalGraph &) = delete;

  void Reset(); // the ring empties, the source stays
  void Clear(); // no source, no samples
  void SetSource(const float *source, const char *name, const char *unit, int scale);
  void SetSource(const int32_t *source, const char *name, const char *unit, int scale);
  void SetRange(float minimum, float maximum);
  void SetSize(int width, int height); // virtual units
  bool IsDelta() const { return (flags_ & DELTA_MODE) != 0; }
  bool IsStepMode() const { return (flags_ & STEP_MODE) != 0; }
  int GetFlags() const { return flags_; }
  void SetFlags(int flags) { flags_ = flags; }
  // A source or at least one sample.
  bool IsInUse() const;
  int Sample();
  int Add(float value);
  void Paint();

  // For readers and tests.
  int GetCount() const { return count_.load(std::memory_order_relaxed); }
  int GetWidth() const { return width_; }
  int GetHeight() const { return height_; }
  int GetX() const { return x_; }
  int GetY() const { return y_; }
  int GetNumber() const { return number_; }
  float GetMinimum() const { return minimum_; }
  float GetMaximum() const { return maximum_; }
  const char *GetName() const { return name_.GetCString(); }
  const char *GetUnit() const { return unit_.GetCString(); }
  // Curve sample i, oldest first (i < GetCount()), before the delta step.
  float GetSample(int i) const;
  // The plotted points and the seen range of the last Compose (or Paint).
  struct Curve {
    int points = 0;
    float seenMin = 99999, seenMax = -99999;
    float column[MAX_SAMPLES]; // pixel x
    float row[MAX_SAMPLES];    // pixel y, down from the top
  };
  const Curve &Compose();
  static void GetColor(int number, int *r, int *g, int *b);

protected:
  // The panel's words an editor built on the graph uses too (PMoltix).
  int32_t flags_;
  int32_t x_ = 10, y_ = 20, width_ = 1000, height_ = 100;
  int32_t number_; // also the colour index

private:
  int Append(float sample);

  std::atomic<const float *> floatSource_{nullptr};
  std::atomic<const int32_t *> intSource_{nullptr};
  qstring name_, unit_;
  int32_t scale_ = 1;
  float samples_[MAX_SAMPLES] = {};
  std::atomic<int32_t> writeIndex_{0};
  std::atomic<int32_t> count_{0};
  float minimum_ = -100, maximum_ = 100;
  Curve curve_;
};
