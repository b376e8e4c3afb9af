// The application's own surfaces: QDraw, a window with its own native window
// and a paint procedure; QShell, the main window that presents each frame;
// QBC, the video-size canvas window with field processing and guides.
#pragma once

#include "vendax/app/qwindow.h"

class QBitMap;
class QCanvas;
class QGroup;

class QDraw : public QWindow {
public:
  typedef void (*PaintProc)(QDraw *draw, void *user);

  QDraw(QWindow *parent, int x, int y, int width, int height, PaintProc proc = nullptr,
        void *user = nullptr);
  const char *ClassName() const override { return "QDraw"; }
  void Paint(QRect *area) override;
  virtual void Swap();
  void SetPaintProc(PaintProc proc, void *user) { proc_ = proc, user_ = user; }

private:
  void *unused_ = nullptr;
  PaintProc proc_;
  void *user_;
};

class QShell : public QDraw {
public:
  QShell(QWindow *parent, int x, int y, int width, int height);
  const char *ClassName() const override { return "QShell"; }
  void Paint(QRect *area) override;
  bool Expose(int x, int y, int width, int height) override;
};

// Where the BC's picture goes besides its own surface (a video output):
// told at every present, called with two words by QBC::CallDevice, deleted
// with the window.
class QBCDevice {
public:
  virtual ~QBCDevice() = default;
  virtual void Present() = 0;
  virtual void Call(int a, int b) = 0;
};

class QBC : public QDraw {
public:
  enum { FLAG_1 = 0x01, FIELDS = 0x02, GUIDES = 0x04, FLAG_8 = 0x08, ALPHA_VIEW = 0x10 };
  enum { PICTURE_LINES = 576, LETTERBOX_LINES = 432, BAR_LINES = 72 };

  QBC(QShell *shell, int type, int x, int y, int width, int height);
  ~QBC() override;
  const char *ClassName() const override { return "QBC"; }
  bool Motion(int, int) override { return false; }
  void Swap() override;

  void SetFieldProcessing(bool on);
  void SetGuides(bool on);
  void SetFlag1(bool on) { on ? modeFlags_ |= FLAG_1 : modeFlags_ &= ~FLAG_1; }
  void SetFlag8() { modeFlags_ |= FLAG_8; }
  void ClearFlag8() { modeFlags_ &= ~FLAG_8; }
  int GetModeFlags() const { return modeFlags_; }
  bool IsAlphaBuffer() const { return alphaBuffer_ != 0; }
  bool SwitchToAlpha();
  void SetDevice(QBCDevice *device) { device_ = device; } // owned from now on
  QBCDevice *GetDevice() const { return device_; }
  void CallDevice(int a, int b);
  QGroup *GetFrame() const { return frame_; }

  // The two halves of the present's field processing.
  void FieldsBeforeSwap();
  void FieldsAfterSwap();
  void DrawGuides();
  void DrawAlphaView(); // the alpha channel shown as grey

  static void SetFieldMode(int mode);
  static int GetFieldMode();
  static void SetLetterbox(bool on);

private:
  QBCDevice *device_ = nullptr;
  int modeFlags_ = 0;
  QBitMap *fieldBuffers_[2] = {nullptr, nullptr};
  int fieldIndex_ = 0;
  int alphaBuffer_ = 0;
  int further_ = 0;
  QGroup *frame_ = nullptr;
};
