// The sun of the loaded track: place and date, time of day, direction from
// the solar position, colours and atmosphere from the time-of-day curves,
// the fast clock, the afternoon-to-night ramp over a race, and the lens
// flare with its white-out glare when the driver looks into it.
#pragma once

#include "kzm/math/dvector3.h"
#include "vaska/toolkit/ppid.h"

#include <atomic>
#include <cstdint>

class DTexture;
class QInfo;
class QTimer;
class qstring;

class RSun {
public:
  enum { VISIBLE = 0x1, FAST_CLOCK = 0x2, AUTO_TIME = 0x4, ENABLED = 0x8, DAY_NIGHT_RAMP = 0x10 };
  enum { FLARE_IMAGES = 5, FLARE_ELEMENTS = 8 };

  RSun();
  ~RSun();
  RSun(const RSun &) = delete;
  RSun &operator=(const RSun &) = delete;

  void LoadLocation(QInfo *info, const char *prefix);
  void SetTimeOfDay(int32_t seconds, bool restart);
  void SetTimeHHMM(const char *text);
  void HandleTimeOfDay(); // once a frame
  void StepVisibility(float dt);
  void ResetVisibility(); // the flare fades in again from nothing (a camera switch)
  void TestVisibility();  // with the 3-D view's matrices current
  void PaintFlare();      // in window pixels
  void SetDirection(float x, float y, float z);
  void StartFastClock();
  void StopFastClock();
  void SetFastTimeFactor(float factor);
  void GetTimeString(qstring &out) const;
  bool IsEnabled() const { return flags & ENABLED; }
  bool IsVisible() const { return flags & VISIBLE; }

  // HHMM as seconds after midnight (minutes above 59 carry over).
  static int32_t ParseHHMM(const char *text);

  int32_t GetTimeOfDay() const { return timeOfDay_; }
  const DVector3 &GetDirection() const { return direction_; }
  float GetVisibility() const { return visibility_; }
  QTimer *GetFastClock() const { return fastClock_; }

  DVector3 position{0, 0, 0};
  float azimuthOffset = 0;
  float year = 2008, month = 7, day = 1;
  float latitude = 52, longitude = 5, timeZone = 1;
  float ambient[4] = {0.5f, 0.5f, 0.5f, 1};
  float diffuse[4] = {1, 1, 1, 1};
  float specular[4] = {1, 1, 1, 1};
  float fourthColor[4] = {0, 0, 0, 0};
  float intensity = 1;
  // The step (perhaps on the "Physics" thread) reads the visible flag that
  // the paint sets, and the paint reads the visibility the step smooths.
  std::atomic<int32_t> flags{ENABLED};
  int32_t visibilityMethod = 0;
  DTexture *flareImage[FLARE_IMAGES] = {};
  float whiteOut = 40000;
  int32_t rampStart = 840, rampEnd = 1320; // minutes of the day
  float flareLength[FLARE_ELEMENTS] = {};
  float flareSize[FLARE_ELEMENTS] = {};
  int32_t flareTexture[FLARE_ELEMENTS] = {};
  bool flareOn = true;
  float projected[3] = {0, 0, 0};
  float fastTimeFactor = 0;

private:
  class PRamp *ramp_ = nullptr;
  DVector3 direction_{0, 1, 0};
  int32_t timeOfDay_ = 43200;
  PPID visibilityFollower_; // the step's own
  std::atomic<float> visibility_{0};
  QTimer *fastClock_ = nullptr;
};
