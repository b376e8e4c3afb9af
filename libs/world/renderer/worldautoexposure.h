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
  void SetMouse(int x, int y, int windowHeight) { mouseX = x, mouseY = y, windowH = windowHeight; }

  float GetExposure() const { return currentExposure; }
  float GetTargetExposure() const { return targetExposure; }
  float GetMeasuredLuminance() const { return measuredLuminance; }
  DFBOTexture *GetTarget(int i) const { return i >= 0 && i < MAX_TARGETS ? targets[i] : nullptr; }
  QTimer *GetTimer() { return timer; }
  // The target exposure for a luminance above 0, clamped into min..max.
  float TargetFor(float luminance) const;

  static float Luminance(float r, float g, float b) { return 0.28f * r + 0.59f * g + 0.13f * b; }

private:
  struct Filter {
    float value = 0;
    float gain = 0.05f;
  };

  DFBOTexture *targets[MAX_TARGETS] = {};
  float probeColor[4] = {0, 0, 0, 0};
  float probeLuminance = 0;
  int probeCount = 0;
  int vertexShader = 0, fragmentShader = 0;
  QTimer *timer;
  int timePerSample = 100;
  float measuredLuminance = 0;
  Filter *filter;
  float offset = 1.0f;
  float gradient = 0;
  float min = 1.0f;
  float max = 1.0f;
  float targetExposure = 1.0f;
  float currentExposure = 1.0f;
  int lastFilterTime = 0;
  int mouseX = 0, mouseY = 0, windowH = 0;
};
