// The live view: a large translucent panel over the scene that shows the
// raw state of one piece of hardware at every frame, for commissioning a
// simulator. Two views share the panel: the E2M platform's 32 interlock
// bits (raw and explained) with its pedal box, and the run log's signals.
//
//   "show motion" | "show log" -> Show + mode;  "hide ..." -> Hide
//   the scene paint calls Paint once a frame among its overlays
//
// Compose builds the lines of text the panel shows (kept for readers);
// Paint draws the panel and them through the window's canvas.
#pragma once

#include <cstdint>
#include <vector>

class QFont;

// What the run log offers the log view; filled by the controls' host
// (RControlsHost::LiveLogState). The engine and the font come from it too.
struct RLiveLogState {
  bool hasLog = false;  // a log and its current signal set
  bool enabled = false; // logging on
  int outputType = 0;   // 2: KVX
  const char *outputTypeName = "";
  int count = 0; // signals, at most 1000
  const char *(*name)(int i) = nullptr;
  float (*value)(int i) = nullptr;
};

class RLiveView {
public:
  enum { ENABLED = 1, VISIBLE = 2 };
  enum { MOTION = 0, LOG_SIGNALS = 1 };
  struct Line {
    int x, y;
    uint8_t r, g, b, a;
    char text[128];
  };

  RLiveView(); // enabled, hidden, the motion view, virtual 50, 60, 700 x 520
  void Show() { flags_ |= VISIBLE; }
  void Hide() { flags_ &= ~VISIBLE; }
  void SetMode(int mode) { mode_ = mode; }
  int GetMode() const { return mode_; }
  bool IsVisible() const { return (flags_ & (ENABLED | VISIBLE)) == (ENABLED | VISIBLE); }

  void Paint();
  void Compose(); // the lines of the current view from the panel's corner
  void PaintMotion(int x, int y);
  void PaintLogSignals(int x, int y);
  const std::vector<Line> &GetLines() const { return lines_; }

private:
  void Add(int x, int y, int r, int g, int b, int a, const char *fmt, ...)
      __attribute__((format(printf, 8, 9)));

  int32_t flags_ = ENABLED;
  int32_t mode_ = MOTION;
  int32_t x_, y_, width_, height_; // window pixels, y down
  QFont *font_ = nullptr;          // not owned
  std::vector<Line> lines_;
};

// The canvas of the current window ready for 2-D overlay drawing.
void RLiveViewSetup2D();
