// The environment of the scene: the physical constants the cars read (air
// density, gravity, temperature, grip in rain and snow), the weather (rain
// or snow, thunder with lightning, clouds, sunshine, wind) and its sounds.
// The track's special data sets the weather; the frame updates it, every
// step runs the thunder, the overlay stage paints the lightning.
#pragma once

#include <atomic>

class PThunder;
class QCurve;
class QInfo;
class RAudioProducer;
class RAudioset;

class Renv {
public:
  enum { THUNDER_SOUNDS = 6 };

  Renv();
  ~Renv();
  Renv(const Renv &) = delete;
  Renv &operator=(const Renv &) = delete;

  bool LoadSettings(); // always true
  void LoadWind(QInfo *trackSettings);
  void SetRain(float amount);
  void SetSnow(float amount);
  void SetThunder(float amount);
  void SetClouds(float cover);
  void SetCloudHeight(float height);
  void SetCloudSpeed(float x, float y);
  void SetSunny(float value);
  void LoadRainCurve(const char *fileName);
  void Update();        // once a frame
  void UpdateThunder(); // once a step; the frame's Update sounds the series
  void PaintLightning();

  float GetAirDensity() const { return airDensity_; }
  float GetTemperature() const { return temperature_; }
  float GetGravity() const { return gravity_; }
  float GetRain() const { return rain_; }
  float GetSnow() const { return snow_; }
  float GetThunder() const { return thunder_; }
  float GetRainGripFactor() const { return rainGripFactor_; }
  float GetSnowGripFactor() const { return snowGripFactor_; }
  float GetClouds() const { return clouds_; }
  float GetCloudHeight() const { return cloudHeight_; }
  const float *GetCloudSpeed() const { return cloudSpeed_; }
  float GetSunny() const { return sunny_; }
  PThunder *GetThunderGenerator() const { return thunderGenerator_; }
  QCurve *GetRainCurve() const { return rainCurve_; }
  RAudioset *GetRainSet() const { return rainSet_; }
  RAudioProducer *GetThunderSound(int n) const { return thunderSounds_[n]; } // 0..5

private:
  void Publish() const; // the values the cars read, into the engine context

  float airDensity_ = 0;
  float temperature_ = 20;
  float gravity_ = 10;
  float rain_ = 0;
  float thunder_ = 0;
  PThunder *thunderGenerator_ = nullptr;
  QCurve *rainCurve_ = nullptr;
  float rainGripFactor_ = 1;
  float snow_ = 0;
  float snowGripFactor_ = 1;
  float clouds_ = 1, cloudHeight_ = 20000;
  float cloudSpeed_[2] = {0.1f, 0.1f};
  float sunny_ = 1;
  RAudioset *rainSet_ = nullptr;
  RAudioProducer *thunderSounds_[THUNDER_SOUNDS] = {};
  // A series the step started, for the frame to sound: the step may run on
  // the physics thread, and the sound system belongs to the main thread.
  std::atomic<int> pendingStrikes_{0};
  int lastWindTime_ = -1; // simulated ms of the last wind step
};
