// The edge blend of side-by-side projectors: a fade curve (width, exponent
// p, gamma) drawn as ramp textures over the left and right window edges,
// plus a test pattern for lining the projectors up. The full-screen
// composite applies the same curve on the GPU from GetP and GetGamma.
#pragma once

class DTexture;
class QBitMap;
class QInfo;

// The blend's opacity at x (0 at the inner end of the ramp .. 1 at the edge).
float kzmEdgeBlendCurve(float x, float p, float gamma);

class DEdgeBlend {
public:
  enum { ENABLED = 1, TEST_PATTERN = 2 };            // flags
  enum { SIDE_LEFT = 1, SIDE_RIGHT = 2 };            // sides
  enum { SLOT_TEST_PATTERN = 4, TEXTURE_SLOTS = 5 }; // ramps use slots 0..3
  enum { RAMP_WIDTH = 256, RAMP_HEIGHT = 512, PATTERN_WIDTH = 1024, PATTERN_HEIGHT = 512 };

  DEdgeBlend();
  ~DEdgeBlend();
  DEdgeBlend(const DEdgeBlend &) = delete;
  DEdgeBlend &operator=(const DEdgeBlend &) = delete;

  void LoadSettings(QInfo *info, const char *prefix);
  void SaveSettings(QInfo *info, const char *prefix);

  float GetP() const { return p_; }
  void SetP(float p) { p_ = p; }
  float GetGamma() const { return gamma_; }
  void SetGamma(float gamma) { gamma_ = gamma; }
  int GetWidth() const { return int(width_); }
  int GetFlags() const { return flags_; }
  int GetSides() const { return sides_; }
  bool IsEnabled() const { return flags_ & ENABLED; }
  bool IsTestPatternOn() const { return flags_ & TEST_PATTERN; }
  int GetTestPatternAlpha() const { return testPatternAlpha_; }
  DTexture *GetTexture(int slot) const; // null outside 0..4 or when not built

  void EnableTestPattern();
  void DisableTestPattern() { flags_ &= ~TEST_PATTERN; }
  void SetTestPatternAlpha(int a);
  void RebuildRamps();
  void Paint();

  // The pictures the textures are made from (the caller deletes them).
  QBitMap *MakeRamp(int side) const; // 0 left, 1 right
  QBitMap *MakeTestPattern() const;

private:
  void BuildRamp(int side);
  void BuildTestPattern();
  void Upload(int slot, QBitMap *bitmap);

  int flags_ = 0;
  int sides_ = 0;
  DTexture *textures_[TEXTURE_SLOTS] = {};
  int testPatternAlpha_ = 255;
  float p_ = 0, gamma_ = 1.8f, width_ = 64;
};
