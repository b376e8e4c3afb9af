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
#include <optional>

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

// What the overlay reads of the layers above; the manager installs its own
// at Init. While none is installed RNoDebugStatsHost answers.
class RDebugStatsHost {
public:
  virtual ~RDebugStatsHost() = default;
  virtual RControllerEngine *ControllerEngine() = 0;
  virtual bool Paused() = 0;
  // The manager's lowest and highest frame rate (false: none kept), and
  // their reset (Ctrl+F).
  virtual bool FpsRange(float *lowest, float *highest) = 0;
  virtual void ResetFpsRange() = 0;
  virtual bool PhysicsAsync() = 0;
  virtual int PhysicsIteration() = 0;
  virtual int PhysicsTarget() = 0; // the runner's real-time target, ms
  // The profiler: its per-second bookkeeping, and a section's share (%;
  // none without a profiler).
  virtual void ProfileUpdate() = 0;
  virtual std::optional<float> ProfilePercentage(int section) = 0;
  virtual const char *TrackName() = 0; // null without a track
  // Page 2: the track's sun (false without one), the track director's and
  // the TV director's current cameras (none: no line), the replay buffer;
  // page 5: the network's lines (its first sub-page) and the scene's ghosts
  // (0 playback, 1 record, 2 best of heat; null when missing).
  virtual bool Sun(RDebugSunInfo *out) = 0;
  virtual std::optional<int> TrackCamera() = 0;
  virtual std::optional<int> DirectorCamera() = 0;
  virtual RReplay *Replay() = 0;
  virtual void PaintNetwork(float &x, float &y) = 0;
  virtual RGhost *Ghost(int which) = 0;
  virtual int
  CameraIndex() = 0;         // the scene's current car camera (page 4's camera offset; -1: none)
  virtual QPMD *Board() = 0; // the data-acquisition board (page 4)
  virtual DNVidia *PerformanceCounters() = 0; // the graphics card's counters (page 6)
};

// The overlay alone: nothing above it to read.
class RNoDebugStatsHost : public RDebugStatsHost {
public:
  RControllerEngine *ControllerEngine() override { return nullptr; }
  bool Paused() override { return false; }
  bool FpsRange(float *, float *) override { return false; }
  void ResetFpsRange() override {}
  bool PhysicsAsync() override { return false; }
  int PhysicsIteration() override { return 0; }
  int PhysicsTarget() override { return 0; }
  void ProfileUpdate() override {}
  std::optional<float> ProfilePercentage(int) override { return std::nullopt; }
  const char *TrackName() override { return nullptr; }
  bool Sun(RDebugSunInfo *) override { return false; }
  std::optional<int> TrackCamera() override { return std::nullopt; }
  std::optional<int> DirectorCamera() override { return std::nullopt; }
  RReplay *Replay() override { return nullptr; }
  void PaintNetwork(float &, float &) override {}
  RGhost *Ghost(int) override { return nullptr; }
  int CameraIndex() override { return -1; }
  QPMD *Board() override { return nullptr; }
  DNVidia *PerformanceCounters() override { return nullptr; }
};

// Not owned; null: none. Answers what was installed before (null: none).
RDebugStatsHost *RDebugStatsSetHost(RDebugStatsHost *host);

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
// The installed host, or the "none" one.
RDebugStatsHost &RDebugStatsGetHost();
bool RDebugStatsHasHost(); // one installed, not the "none" one
