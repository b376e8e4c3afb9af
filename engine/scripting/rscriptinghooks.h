// What the console and the command interpreter need of the manager, which
// stands above them: the manager hands this table over when it starts
// (RManager::InstallContextHooks) and takes it back at teardown. Without a
// table there is no manager: the interpreter runs only its console stage and
// reports a line it did not understand as a warning alone.
//
// Each entry may be null; a command whose service is missing does nothing.
#pragma once

#include "vendax/core/log.h"

class RConsole;
class RNetwork;
class RScriptManager;

class PAnalyzer;
class PMoltix;
class QCurve;
class QPMD;
class RControllerEngine;
class RGhost;
class RTrack;
class RLiveView;
class RLog;
class RNetPhysics;
class RSignalGraph;
class RTyreAnalysis;
struct RScriptingHooks {
  RConsole *(*console)() = nullptr; // the manager's console, or null
  int (*screenHeight)() = nullptr;  // the manager's screen height in pixels
  int (*screenWidth)() = nullptr;   // and its width
  bool (*hasTrack)() = nullptr;     // a track is loaded (the track stage runs)
  int (*gameState)() = nullptr;     // 0 while in the menu
  bool (*pause)(bool on) = nullptr; // the previous running state
  bool (*isPaused)() = nullptr;
  void (*startSlaves)() = nullptr;
  void (*stopSlaves)() = nullptr;
  // The auto-join link's new multiplayer server; false without a link.
  bool (*switchAutoJoinHost)(const char *host) = nullptr;
  void (*sendToSlaves)(const char *text) = nullptr;         // a script line to multiview slaves
  void (*sendCommandToClients)(const char *text) = nullptr; // a command line to every client
  void (*sendChat)(const char *text) = nullptr;             // a chat line to the session
  RControllerEngine *(*controllerEngine)() = nullptr;       // the manager's, or null
  QPMD *(*board)() = nullptr;                               // the data-acquisition board, or null
  RTyreAnalysis *(*tyreAnalysis)() = nullptr;               // the manager's, or null
  RNetPhysics *(*netPhysics)() = nullptr;                   // the networked physics client, or null
  RLiveView *(*liveView)() = nullptr;                       // the manager's live view, or null
  // The manager's time-of-day editor slot (null without a manager) and its
  // time-of-day curves in their order (up to max; a curve not loaded is null).
  PMoltix **(*timeOfDayEditor)() = nullptr;
  PAnalyzer **(*analyzer)() = nullptr; // the manager's data analyser slot, or null
  int (*timeOfDayCurves)(QCurve **out, int max) = nullptr;
  RTrack *(*track)() = nullptr;          // the loaded track, or null
  RGhost *(*ghost)(int which) = nullptr; // the scene's ghost (RScriptingGhost), or null
  // The display commands: the manager's signal graph i (0..3) or null; a
  // movie played full-window to its end with the sound named after it and
  // the picture over it, after the master volume is restored (false when the
  // movie or the picture can't be opened).
  RSignalGraph *(*signalGraph)(int i) = nullptr;
  bool (*playMovie)(const char *movie, const char *picture, float scaleX, float scaleY) = nullptr;
  // The weather, sun, camera, race-control and media commands' table
  // (rscriptingworld.h), or null.
  class RScriptingWorld *world = nullptr;
  // The track commands: the named track loaded afresh in place of the
  // current one, under the step lock, every wheel's surface forgotten
  // (false leaves no track).
  bool (*replaceTrack)(const char *name) = nullptr;
  // The controller commands: a new controls file (false: not found, the
  // controls in use stay); the motion tuning set of a car's difficulty level
  // (the first level when that one is missing); the scene's "safety bad".
  bool (*reloadControls)(const char *file) = nullptr;
  void (*setLevelTuningSet)(int level, int tuningSet) = nullptr;
  void (*safetyBad)() = nullptr;
  // The parameter commands: the telemetry log exported as DARAB (false
  // without a log or when the export fails).
  bool (*exportDARAB)(const char *file) = nullptr;
  // The rewind commands: the manager's telemetry log, or null.
  RLog *(*telemetryLog)() = nullptr;
  // The scripts: the manager's script manager (or null); the track's and
  // every car's scripts loaded again; the race reset with the black
  // picture, on the main thread; the multiplayer transport (or null).
  RScriptManager *(*scriptManager)() = nullptr;
  void (*loadScripts)(bool showCompileErrors) = nullptr;
  void (*resetRace)() = nullptr;
  RNetwork *(*network)() = nullptr;
};

// The scene's three ghosts, as the ghost hook names them.
enum RScriptingGhost : int {
  RSCRIPTING_GHOST_PLAYBACK = 0,     // the lap the ghost car drives
  RSCRIPTING_GHOST_RECORD = 1,       // the local car's lap being recorded
  RSCRIPTING_GHOST_BEST_OF_HEAT = 2, // the heat's best lap, kept for saving
};

void vkSetScriptingHooks(const RScriptingHooks *hooks); // not copied; null: no manager
const RScriptingHooks *vkGetScriptingHooks();
RConsole *vkGetConsole(); // the manager's console, or null
// What the command families reach most: the manager's controller engine and
// loaded track (null when missing), and its console to print on (nothing
// without one).
RControllerEngine *vkGetControllerEngine();
RTrack *vkGetTrack();
void vkConsolePrintf(const char *fmt, ...) QPRINTF(1, 2);
