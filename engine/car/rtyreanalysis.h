// The tyre-stability analysis that the console starts ("tires"): the load
// of the local car's first wheel over 5000 physics steps, then its standard
// deviation written to "data/dump/analysis.txt" and shown in the user's
// viewer. One per manager, made inactive.
//
// Step records one sample a physics step and nothing else; Update, once a
// frame on the main thread, writes the results when the samples are in, so
// the step never touches a file.
#pragma once

#include <atomic>

class RTyreAnalysis {
public:
  enum { SAMPLES = 5000 };
  enum { TIRES = 1 }; // flags: the tyre analysis runs

  RTyreAnalysis() = default;
  ~RTyreAnalysis() { delete[] samples_; }
  RTyreAnalysis(const RTyreAnalysis &) = delete;
  RTyreAnalysis &operator=(const RTyreAnalysis &) = delete;

  void Start();
  void Step();
  void Update();
  bool IsActive() const { return active != 0; }
  int GetCount() const { return count_.load(std::memory_order_relaxed); }

  // Shows the written file; the system's viewer unless a test replaces it.
  static void (*openViewer)(const char *path);

  int flags = 0;
  int active = 0; // the simulation time the analysis ends at; 0: inactive

private:
  float *samples_ = nullptr;
  // Read by the frame without the step lock to see whether the samples are in.
  std::atomic<int> count_{0};
};
