// A keyframed camera path: a fixed number of keyframes, each a key value t
// with a position, three angles and a field of view (degrees), and one
// Hermite spline per channel through which any t in between is
// interpolated. The key axis may be cyclic with a period (a track's length,
// t being a distance along it).
#pragma once

class DNonUniformHermiteSpline;
class QInfo;

class DAnimatedCamera {
public:
  // Positions of the eight values of a keyframe.
  enum { KF_T, KF_X, KF_Y, KF_Z, KF_YAW, KF_PITCH, KF_ROLL, KF_FOV, KF_SIZE };
  enum { CYCLIC = 2 }; // flags

  int count; // read directly by the owners

  explicit DAnimatedCamera(int capacity);
  ~DAnimatedCamera();
  DAnimatedCamera(const DAnimatedCamera &) = delete;
  DAnimatedCamera &operator=(const DAnimatedCamera &) = delete;

  void SetCyclic(float period);
  bool IsCyclic() const { return flags_ & CYCLIC; }
  float GetPeriod() const { return period_; }
  int GetCapacity() const { return capacity_; }

  // Replaces the keyframe with the same t, else appends; then sorts.
  void SetKeyFrame(const float *key);
  void RemoveKeyFrame(int i);
  void Clear();
  float *GetKeyFrame(int i); // null out of range
  int FindKeyFrame(float t) const;

  float GetStartTime() const; // t of the first keyframe, 0 with none
  float GetEndTime() const;   // t of the last, 0 with none
  float GetMinTime() const;   // 999999 with none
  float GetMaxTime() const;   // -999999 with none
  float GetDuration() const;  // key distance from the first to the last
  bool IsInRange(float t) const;

  void SortKeyFrames();
  // t is the offset from the first keyframe; out receives eight values.
  void GetKeyFrameAt(float t, float *out);

  void Load(QInfo *info, const char *prefix);
  void Save(QInfo *info, const char *prefix) const;
  void Dump(const char *label) const;
  void SelfTest();

private:
  float KeyDistance(const float *a, const float *b) const;
  void DropSplines();
  void BuildSplines();
  float *Key(int i) { return keyframes_ + i * KF_SIZE; }
  const float *Key(int i) const { return keyframes_ + i * KF_SIZE; }
  void SwapKeys(int i, int j);

  enum { CHANNELS = 7 }; // x, y, z, pitch, yaw, roll, fov

  int flags_;
  float *keyframes_;
  int capacity_;
  float period_;
  DNonUniformHermiteSpline *splines_[CHANNELS];
};
