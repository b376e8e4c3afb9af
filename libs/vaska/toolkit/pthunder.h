// Lightning and thunder of the weather: series of one to five strikes, each a
// flash followed by a gap, with long pauses between series. Counted in calls
// of Step (one per 1 ms physics step).
#pragma once

class PThunder {
public:
  enum { ENABLED = 1 };

  PThunder();

  void NewFlash();
  int Step();              // the strike count when a series starts (with strength), else 0
  int Update(float units); // Step units*1000/1000 times; the first non-zero result
  float GetFlashIntensity() const;

  bool IsEnabled() const { return flags & ENABLED; }
  void SetEnabled(bool on) { flags = on ? flags | ENABLED : flags & ~ENABLED; }
  void SetStrength(float s) { strength = s; }
  void SetForcedIntensity(float f) { forced = f; } // below 0: not forced
  float GetStrength() const { return strength; }

  int flashCount = 0, strikesLeft = 0, gapCount = 0, pauseCount;
  int flags = ENABLED;
  float strength = 1;
  float forced = -1;
};
