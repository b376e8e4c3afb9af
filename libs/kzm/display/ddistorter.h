// Warps the output picture for curved or misaligned screens: a 5 x 5 grid of
// control points (normalised window positions) becomes a distortion texture
// that tells the full-screen composite, for every output position, how far
// to move its lookup. Also the on-screen grid editor and its test patterns.
//
// Distortion texel (RGBA bytes): U = round(((s - X) + 1) / 2 * 65535) in red
// (high) and green (low), V = round((1 - (t - Y)) / 2 * 65535) in blue
// (high) and alpha (low); (s, t) the output position, (X, Y) its warped one.
#pragma once

#include <cstdint>

class DEdgeBlend;
class DTexture;
class QBitMap;
class QEvent;
class QInfo;
class QTimer;
class DNonUniformHermiteSpline;

// Sample a of m + 1 evenly spread over 0..1 (m > 0).
double kzmSamplePosition(double a, double m);
int kzmRound(double v); // halves away from zero
int kzmSign(int v);     // -1 for negative values, else 1

class DDistorter {
public:
  enum { ENABLED = 1, EDIT = 2 };                                      // flags
  enum { PATTERN_NONE = 0, PATTERN_EDGE_BLEND = 1, PATTERN_GRID = 2 }; // test pattern mode
  enum { GRID = 5, POINTS = GRID * GRID, MAX_TEXTURE_SIZE = 4096 };
  enum { GRID_WIDTH = 1024, GRID_HEIGHT = 512 };
  enum { REGENERATE_DELAY_MS = 500 };
  static constexpr const char *DUMP_FILE = "t/velkor_distort_dump.tga";

  struct ControlPoint {
    float x, y, unused;
  };

  DDistorter();
  ~DDistorter();
  DDistorter(const DDistorter &) = delete;
  DDistorter &operator=(const DDistorter &) = delete;

  void LoadSettings(QInfo *info, const char *prefix);
  void SaveSettings(QInfo *info, const char *path);
  void SetWindowSize(int width, int height);
  void Generate();
  void EnterEdit();
  void LeaveEdit() { flags_ &= ~EDIT; }
  bool IsEnabled() const { return flags_ & ENABLED; }
  void ResetControlPoints();
  void NextTestPattern();
  void BuildTestGrid();
  void PaintTestPatterns();
  void PaintControlPoints();
  bool HandleEvent(QEvent *e);
  void RegenerateWhenDue();
  int FindControlPoint(int x, int y) const;

  void SetEdgeBlend(DEdgeBlend *edgeBlend) { edgeBlend_ = edgeBlend; }
  DEdgeBlend *GetEdgeBlend() const { return edgeBlend_; }
  int GetFlags() const { return flags_; }
  int GetTextureWidth() const { return textureWidth_; }
  int GetTextureHeight() const { return textureHeight_; }
  DTexture *GetTexture() const { return texture_; }
  DTexture *GetTestGrid() const { return testGrid_; }
  int GetTestPatternMode() const { return testPatternMode_; }
  int GetTestPatternAlpha() const { return testPatternAlpha_; }
  float GetPointsAlpha() const { return pointsAlpha_; }
  int GetSelectedPoint() const { return selected_; }
  ControlPoint &GetControlPoint(int i, int j) { return points_[i * GRID + j]; }
  QTimer *GetTimer() const { return timer_; }
  static float GetStep() { return step; }

  // The texel of output position (s, t) warped to (x, y), packed 0xRRGGBBAA.
  static uint32_t EncodeTexel(double s, double t, double x, double y);
  // The distortion picture Generate uploads (the caller deletes it); null
  // when disabled.
  QBitMap *MakeDistortion();
  QBitMap *MakeTestGrid() const;

private:
  void UploadGrid(QBitMap *bm);
  void TestAlphaChanged();
  void PaintHelp();

  static float step; // the editor's 'D' and 'S' keys; shared by all

  int flags_ = 0;
  int windowWidth_ = 0, windowHeight_ = 0;
  int textureWidth_ = 8, textureHeight_ = 8;
  DTexture *texture_ = nullptr;
  int selected_ = -1;
  int marked_ = -1; // only drawn in another colour
  QTimer *timer_;
  float pointsAlpha_ = 1.0f;
  int testPatternMode_ = PATTERN_NONE;
  int testPatternAlpha_ = 255;
  DTexture *testGrid_ = nullptr;
  ControlPoint points_[POINTS] = {};
  DEdgeBlend *edgeBlend_ = nullptr; // not owned
};
