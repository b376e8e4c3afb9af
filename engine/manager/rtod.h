// The thirteen time-of-day curves: for each hour of the day the exposure,
// the atmosphere's scattering, the sun's colours and intensity and the
// amount of night, each with a 50-entry lookup table the sun reads.
#pragma once

class PLut;
class QCurve;

class RTOD {
public:
  enum {
    EXPOSURE,
    EXPOSURE_FACTOR,
    RAYLEIGH,
    MIE,
    SUN_DIFFUSE_R,
    SUN_DIFFUSE_G,
    SUN_DIFFUSE_B,
    SUN_AMBIENT_R,
    SUN_AMBIENT_G,
    SUN_AMBIENT_B,
    SUN_INTENSITY,
    EXTINCTION_FACTOR,
    NIGHT,
    COUNT
  };
  enum { LUT_SIZE = 50 };
  static const char *const NAMES[COUNT];

  RTOD() = default;
  ~RTOD();
  RTOD(const RTOD &) = delete;
  RTOD &operator=(const RTOD &) = delete;

  // folder/<name>.crv, else fallback/<name>.crv, for every curve.
  void LoadBatch(const char *folder, const char *fallback);
  void LoadCurve(const char *folder, const char *fallback, const char *name, QCurve **curve, PLut **lut);
  void BuildLuts();
  float GetValue(int index, float hours) const; // 0 without a table

  QCurve *GetCurve(int i) const { return curves_[i]; }
  PLut *GetLut(int i) const { return luts_[i]; }

  void AddTime(int seconds); // the sun's time of day, round the clock

private:
  QCurve *curves_[COUNT] = {};
  PLut *luts_[COUNT] = {};
};
