// An evenly spaced lookup table with linear interpolation between entries
// and the end values held outside the range: torque, brake, spring, damper
// and steering curves.
#pragma once

class QCurve;

class PLut {
public:
  explicit PLut(int count); // at least 2 entries (with a warning)
  ~PLut();
  PLut(const PLut &) = delete;
  PLut &operator=(const PLut &) = delete;

  void SetValue(int i, float v);
  void UpdateRange(); // range and its inverse from xMin and xMax
  float GetValue(float x) const;
  float GetMaxValue() const;
  void Scale(float f);
  void CreateFromCurve(const QCurve *curve);
  void CopyTo(PLut *target) const; // the derivative, entry 0 being 0
  PLut *CreateDerivate() const;    // the caller owns the result
  void FillTestPattern();

  int GetCount() const { return count_; }
  const float *GetValues() const { return values_; }

  int flags = 0;
  float xMin = 0, xMax = 0, range = 0, invRange = 0;

private:
  int count_;
  float *values_;
};
