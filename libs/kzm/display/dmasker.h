// A mask over the output picture, painted with the mouse: each stroke fills
// everything below it. The bitmap becomes a texture (optionally blurred)
// that the full-screen composite multiplies in.
#pragma once

#include "vendax/core/qcolor.h"
#include "vendax/core/qstring.h"

class DTexture;
class QBitMap;
class QEvent;
class QInfo;

class DMasker {
public:
  enum { ENABLED = 1, EDIT = 2, BLUR = 4 }; // flags
  enum { MAX_TEXTURE_SIZE = 8192 };
  // The blur's tap weights, by distance 0..7.
  static constexpr float BLUR_WEIGHTS[8] = {0.2537f, 0.2185f, 0.0821f, 0.0461f,
                                            0.0262f, 0.0162f, 0.0102f, 0.0052f};

  DMasker();
  ~DMasker();
  DMasker(const DMasker &) = delete;
  DMasker &operator=(const DMasker &) = delete;

  void LoadSettings(QInfo *info, const char *prefix);
  void LoadImage();
  void Upload();
  void EnterEdit();
  void LeaveEdit() { flags_ &= ~EDIT; }
  bool IsEnabled() const { return flags_ & ENABLED; }
  bool HandleEvent(QEvent *e); // always true: the editor takes every event
  void PaintHelp();

  int GetFlags() const { return flags_; }
  DTexture *GetTexture() const { return texture_; }
  QBitMap *GetBitMap() const { return bitmap_; }
  const qstring &GetFileName() const { return fileName_; }
  int GetDrawAlpha() const { return int(drawColor_.GetRGBA() & 0xff); }

  // A black copy whose alpha is the blurred alpha of source (32-bit).
  static QBitMap *Blur(const QBitMap *source);

private:
  void MapToBitMap(int x, int y, int *bx, int *by) const;
  void DrawLine(int x, int y); // from (x, y) to the last point
  void NewBitMap();

  int flags_ = 0;
  int windowWidth_ = 0, windowHeight_ = 0;
  int bitmapWidth_ = 8, bitmapHeight_ = 8;
  DTexture *texture_ = nullptr;
  QBitMap *bitmap_ = nullptr;
  qstring fileName_;
  QColor drawColor_{0, 0, 0, 255};
  int lastX_ = 0, lastY_ = 0;
  bool leftHeld_ = false;
};
