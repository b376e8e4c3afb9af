// The statistics overlay: the engine's debugging display, a column of
// "label: value" lines at the top left about the focus car and the engine
// around it. Page 0 shows only the header lines; pages 1..10 each show one
// subject, some split into sub-pages. One state for the program.
//
//   Ctrl+digit, Ctrl+I, Ctrl+F, Ctrl+G -> RDebugStatsKey
//   the console's "debug <n>", "fps on|off" -> RDebugSetStatsPage, RDebugSetFPS
//   the overlay paint -> RDebugPaintStats; the manager's teardown -> RDebugStatsExit
//
// Every line goes through RDebugPrint; the lines of the last paint are kept
// (a fixed table) for readers.
#pragma once

#include <cstdint>

class DVector3;
class PSystem;
class QEvent;
class RCar;
class RControllerEngine;

enum { RDEBUG_STATS_PAGES = 11 };
enum { RDEBUG_STATS_FPS = 1, RDEBUG_STATS_GEAR = 2 };

class DNVidia;
class QPMD;
class RGhost;
class RReplay;
struct RDebugSunInfo {
  char time[64];
  float direction[3], ambient[3], diffuse[3], specular[3];
};

// What the overlay reads of the layers above; each may be null.
struct RDebugStatsHost {
  RControllerEngine *(*controllerEngine)() = nullptr;
  bool (*paused)() = nullptr;
  // The manager's lowest and highest frame rate, and their reset (Ctrl+F).
  void (*fpsRange)(float *lowest, float *highest) = nullptr;
  void (*resetFpsRange)() = nullptr;
  bool (*physicsAsync)() = nullptr;
  int (*physicsIteration)() = nullptr;
  int (*physicsTarget)() = nullptr; // the runner's real-time target, ms
  // The profiler: its per-second bookkeeping, and a section's share (%).
  void (*profileUpdate)() = nullptr;
  float (*profilePercentage)(int section) = nullptr;
  const char *(*trackName)() = nullptr; // null without a track
  // Page 2: the track's sun (false without one), the track director's and
  // the TV director's current cameras, the replay buffer; page 5: the
  // network's lines (its first sub-page) and the scene's ghosts (0 playback,
  // 1 record, 2 best of heat; null when missing).
  bool (*sun)(RDebugSunInfo *out) = nullptr;
  int (*trackCamera)() = nullptr;
  int (*directorCamera)() = nullptr;
  RReplay *(*replay)() = nullptr;
  void (*paintNetwork)(float &x, float &y) = nullptr;
  RGhost *(*ghost)(int which) = nullptr;
  int (*cameraIndex)() = nullptr; // the scene's current car camera (page 4's camera offset)
  QPMD *(*board)() = nullptr;     // the data-acquisition board (page 4)
  DNVidia *(*performanceCounters)() = nullptr; // the graphics card's counters (page 6)
};
void RDebugStatsSetHost(const RDebugStatsHost &host);

void RDebugStatsInit();
void RDebugStatsExit();
void RDebugSetStatsPage(int page, int subPage);
void RDebugSelectStatsPage(int page);
bool RDebugStatsKey(int key); // true when the key was one of the overlay's
// The same as an application keyboard handler: takes its keys when pressed.
bool RDebugStatsKeyEvent(QEvent *e);
void RDebugSetFPS(bool on);
bool RDebugIsFPS();
void RDebugSetStatsSystem(PSystem *system, const char *name);
PSystem *RDebugGetStatsSystem();        // page 10's system; null when none was found
const char *RDebugGetStatsSystemName(); // the name it was asked by
void RDebugPaintStats();

int RDebugGetStatsPage();
int RDebugGetStatsSubPage();
int RDebugGetStatsFlags();
const char *RDebugGetStatsPageName(int page); // "" for 0 and out of range
int RDebugGetStatsSubPageCount(int page);     // 1 for 0 and out of range
// The global replay-mode flag ("REPLAY" banner).
void RDebugSetReplayMode(bool on);

// Line printers: x, y in window pixels, y up from the bottom; each moves y
// to the next line.
void RDebugPrint(const char *text, float lineHeight, float &x, float &y);
void RDebugNextLine(float lineHeight, float &x, float &y);
void RDebugPrintString(const char *label, const char *text, float &x, float &y);
void RDebugPrintInt(const char *label, int value, float &x, float &y);
void RDebugPrintFloat(const char *label, float value, float &x, float &y);
void RDebugPrintVector(const char *label, const DVector3 &v, float &x, float &y);
void RDebugPrintFloat2(const char *label, float a, float b, float &x, float &y);

// The lines the last paint drew, in order (at most RDEBUG_STATS_LINES).
enum { RDEBUG_STATS_LINES = 512, RDEBUG_STATS_LINE_TEXT = 256 };
struct RDebugStatsLine {
  float x, y;
  char text[RDEBUG_STATS_LINE_TEXT];
};
int RDebugGetStatsLineCount();
const RDebugStatsLine *RDebugGetStatsLine(int i);

// The pages of the car (rdebugstatscar.cpp).
void RDebugPaintTires(RCar *car, int subPage, float &x, float &y);
void RDebugPaintSurface(RCar *car, float &x, float &y);
void RDebugPaintSuspension(RCar *car, float &x, float &y);
void RDebugPaintDriveline(RCar *car, int subPage, float &x, float &y);
void RDebugPaintTelemetry(RCar *car, int subPage, float &x, float &y);
// Shared by both files: the host the manager installed.
const RDebugStatsHost &RDebugStatsGetHost();
