// The one on-screen message in the middle of the screen ("Physics error
// occurred - resetting", race announcements, console feedback). Anyone
// replaces it with SetText; nobody removes it: Paint drops it by itself once
// it is older than stats.info_time.
//
//   the manager makes it after its fonts and deletes it at teardown
//   the scene paint calls Paint once a frame among its overlays
//   long waits paint PaintLoadingScreen (the controls' host's loading
//   picture under the message), then present the frame themselves
//
// The text may be set from the physics thread (the safety take-over in the
// step) while the main thread paints it: a small lock guards the text and
// its time, taken only by SetText, ClearText and Paint, never per step.
#pragma once

#include "vendax/core/qstring.h"
#include "vendax/image/qrect.h"

#include <cstdint>
#include <mutex>

class QFont;

class RInfoPaint {
public:
  RInfoPaint(); // reads stats.info_time, stats.info_pos, stats.font, stats.font_scale_x
  ~RInfoPaint();
  RInfoPaint(const RInfoPaint &) = delete;
  RInfoPaint &operator=(const RInfoPaint &) = delete;

  void SetText(const char *text);
  void ClearText();
  // y: window pixels from the top; -1 for the configured place.
  void Paint(float y = -1);
  void PaintCentered(float y, const char *text);
  void PaintLoadingScreen(int unused);

  // For readers: the message now (empty when none) and when it was set.
  qstring GetText();
  int GetSetTime();
  int GetDisplayTime() const { return displayTime_; }
  const QRect &GetPosition() const { return position_; }
  QFont *GetFont() const { return font_; }

private:
  void PaintText(const char *text, float x, float y);

  qstring text_;
  int32_t setTime_ = 0;
  QRect position_;
  int32_t displayTime_ = 3000;
  QFont *font_ = nullptr;
  std::mutex lock_;
};
