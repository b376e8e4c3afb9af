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

  float GetAirDensity() const { return airDensity; }
  float GetTemperature() const { return temperature; }
  float GetGravity() const { return gravity; }
  float GetRain() const { return rain; }
  float GetSnow() const { return snow; }
  float GetThunder() const { return thunder; }
  float GetRainGripFactor() const { return rainGripFactor; }
  float GetSnowGripFactor() const { return snowGripFactor; }
  float GetClouds() const { return clouds; }
  float GetCloudHeight() const { return cloudHeight; }
  const float *GetCloudSpeed() const { return cloudSpeed; }
  float GetSunny() const { return sunny; }
  PThunder *GetThunderGenerator() const { return thunderGenerator; }
  QCurve *GetRainCurve() const { return rainCurve; }
  RAudioset *GetRainSet() const { return rainSet; }
  RAudioProducer *GetThunderSound(int n) const { return thunderSounds[n]; } // 0..5

private:
  void Publish() const; // the values the cars read, into the engine context

  float airDensity = 0;
  float temperature = 20;
  float gravity = 10;
  float rain = 0;
  float thunder = 0;
  PThunder *thunderGenerator = nullptr;
  QCurve *rainCurve = nullptr;
  float rainGripFactor = 1;
  float snow = 0;
  float snowGripFactor = 1;
  float clouds = 1, cloudHeight = 20000;
  float cloudSpeed[2] = {0.1f, 0.1f};
  float sunny = 1;
  RAudioset *rainSet = nullptr;
  RAudioProducer *thunderSounds[THUNDER_SOUNDS] = {};
  // A series the step started, for the frame to sound: the step may run on
  // the physics thread, and the sound system belongs to the main thread.
  std::atomic<int> pendingStrikes{0};
  int lastWindTime = -1; // simulated ms of the last wind step
};
