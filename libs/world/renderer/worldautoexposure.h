// Measures the average brightness of the rendered frame on the graphics card
// by halving it down to one pixel, and turns it into an exposure that follows
// the brightness smoothly: dark scenes get a higher exposure, bright ones a
// lower one.
#pragma once

#include "vendax/core/qtimer.h"

class DFBOTexture;
class QInfo;
class WorldRenderer;

class WorldAutoExposure {
public:
  enum { MAX_TARGETS = 21, MAX_SIZE = 512, MAX_FILTER_STEPS = 100 };

  WorldAutoExposure();
  ~WorldAutoExposure();
  WorldAutoExposure(const WorldAutoExposure &) = delete;
  WorldAutoExposure &operator=(const WorldAutoExposure &) = delete;

  void LoadSettings(QInfo *info, const char *prefix);
  void Create(DFBOTexture *sceneTarget, WorldRenderer *renderer);
  void SetExposure(float value);
  void Update();
  float Measure();
  float GetProbeLuminance();
  // The pixel Measure reads for the probe (window coordinates, y down).
  void SetMouse(int x, int y, int windowHeight) {
    mouseX_ = x, mouseY_ = y, windowH_ = windowHeight;
  }

  float GetExposure() const { return currentExposure_; }
  float GetTargetExposure() const { return targetExposure_; }
  float GetMeasuredLuminance() const { return measuredLuminance_; }
  const float *GetProbeColor() const {
    return probeColor_;
  } // red, green, blue, alpha of the last probe
  DFBOTexture *GetTarget(int i) const { return i >= 0 && i < MAX_TARGETS ? targets_[i] : nullptr; }
  // Whether the chain's targets hold red only, read as red on red, green
  // and blue (where GL can swizzle); else each is four-channel float.
  bool IsOneChannel() const { return oneChannel_; }
  QTimer *GetTimer() { return timer_; }
  // The target exposure for a luminance above 0, clamped into min..max.
  float TargetFor(float luminance) const;

  static float Luminance(float r, float g, float b) { return 0.28f * r + 0.59f * g + 0.13f * b; }

private:
  struct Filter {
    float value = 0;
    float gain = 0.05f;
  };

  DFBOTexture *targets_[MAX_TARGETS] = {};
  bool oneChannel_ = false;
  float probeColor_[4] = {0, 0, 0, 0};
  float probeLuminance_ = 0;
  int probeCount_ = 0;
  int vertexShader_ = 0, fragmentShader_ = 0;
  QTimer *timer_;
  int timePerSample_ = 100;
  float measuredLuminance_ = 0;
  Filter *filter_;
  float offset_ = 1.0f;
  float gradient_ = 0;
  float min_ = 1.0f;
  float max_ = 1.0f;
  float targetExposure_ = 1.0f;
  float currentExposure_ = 1.0f;
  int lastFilterTime_ = 0;
  int mouseX_ = 0, mouseY_ = 0, windowH_ = 0;
};
