// What the console and the command interpreter need of the manager, which
// stands above them, in five parts by the commands that ask: the console's,
// the session's, the links', the devices' and the tools'. The manager
// installs one object for the five when it starts
// (RManager::InstallContextHooks) and takes it back at teardown. Without one
// there is no manager: the interpreter runs only its console stage and
// reports a line it did not understand as a warning alone, and
// RNoScriptingHooks answers for the missing services.
#pragma once

#include "vendax/core/log.h"

#include <optional>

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
class RScriptingWorld;

// What the console, the interpreter and every command family reach: the
// console to print on, the screen, the loaded track, the controller engine
// and the world the weather, sun, camera and media commands change.
class RScriptingConsole {
public:
  virtual ~RScriptingConsole() = default;
  virtual RConsole *Console() = 0;                   // the manager's console, or null
  virtual std::optional<int> ScreenHeight() = 0;     // the manager's screen height in pixels
  virtual std::optional<int> ScreenWidth() = 0;      // and its width
  virtual bool HasTrack() = 0;                       // a track is loaded (the track stage runs)
  virtual RTrack *Track() = 0;                       // the loaded track, or null
  virtual RControllerEngine *ControllerEngine() = 0; // the manager's, or null
  // The weather, sun, camera, race-control and media commands' reach
  // (rscriptingworld.h), or null.
  virtual RScriptingWorld *World() = 0;
};

// What the session's commands and script functions change: the game state,
// the pause, the race reset, the scripts and the track.
class RScriptingSession {
public:
  virtual ~RScriptingSession() = default;
  virtual int GameState() = 0;     // 0 while in the menu
  virtual bool Pause(bool on) = 0; // the previous running state
  virtual bool IsPaused() = 0;
  virtual void ResetRace() = 0;                // with the black picture, on the main thread
  virtual RScriptManager *ScriptManager() = 0; // the manager's script manager, or null
  virtual void LoadScripts(bool showCompileErrors) = 0; // the track's and every car's again
  // The named track loaded afresh in place of the current one, under the
  // step lock, every wheel's surface forgotten (false leaves no track).
  virtual bool ReplaceTrack(const char *name) = 0;
};

// What the multiview and multiplayer commands send through.
class RScriptingLinks {
public:
  virtual ~RScriptingLinks() = default;
  virtual void StartSlaves() = 0;
  virtual void StopSlaves() = 0;
  // The auto-join link's new multiplayer server; false without a link.
  virtual bool SwitchAutoJoinHost(const char *host) = 0;
  virtual void SendToSlaves(const char *text) = 0;         // a script line to multiview slaves
  virtual void SendCommandToClients(const char *text) = 0; // a command line to every client
  virtual void SendChat(const char *text) = 0;             // a chat line to the session
  virtual RNetwork *Network() = 0;                         // the multiplayer transport, or null
};

// What the controller, motion and car set-up commands reach.
class RScriptingDevices {
public:
  virtual ~RScriptingDevices() = default;
  virtual QPMD *Board() = 0;                 // the data-acquisition board, or null
  virtual RLiveView *LiveView() = 0;         // the manager's live view, or null
  virtual RNetPhysics *NetPhysics() = 0;     // the networked physics client, or null
  virtual RTyreAnalysis *TyreAnalysis() = 0; // the manager's, or null
  // A new controls file (false: not found, the controls in use stay).
  virtual bool ReloadControls(const char *file) = 0;
  // The motion tuning set of a car's difficulty level (the first level when
  // that one is missing).
  virtual void SetLevelTuningSet(int level, int tuningSet) = 0;
  virtual void SafetyBad() = 0; // the scene's "safety bad"
};

// What the display, editor, ghost and log commands reach.
class RScriptingTools {
public:
  virtual ~RScriptingTools() = default;
  // The manager's time-of-day editor slot (null without a manager) and its
  // time-of-day curves in their order (up to max; a curve not loaded is null).
  virtual PMoltix **TimeOfDayEditor() = 0;
  virtual int TimeOfDayCurves(QCurve **out, int max) = 0;
  virtual PAnalyzer **Analyzer() = 0;           // the manager's data analyser slot, or null
  virtual RGhost *Ghost(int which) = 0;         // the scene's ghost (RScriptingGhost), or null
  virtual RSignalGraph *SignalGraph(int i) = 0; // the manager's signal graph i (0..3), or null
  // A movie played full-window to its end with the sound named after it and
  // the picture over it, after the master volume is restored (false when the
  // movie or the picture can't be opened).
  virtual bool PlayMovie(const char *movie, const char *picture, float scaleX, float scaleY) = 0;
  virtual RLog *TelemetryLog() = 0; // the manager's telemetry log, or null
  // The telemetry log exported as DARAB (false without a log or when the
  // export fails).
  virtual bool ExportDARAB(const char *file) = 0;
};

// The manager's side, one object for the five, installed as one.
class RScriptingHooks : public RScriptingConsole,
                        public RScriptingSession,
                        public RScriptingLinks,
                        public RScriptingDevices,
                        public RScriptingTools {};

// The commands without a manager's services: none of them is there.
class RNoScriptingHooks : public RScriptingHooks {
public:
  RConsole *Console() override { return nullptr; }
  std::optional<int> ScreenHeight() override { return std::nullopt; }
  std::optional<int> ScreenWidth() override { return std::nullopt; }
  bool HasTrack() override { return false; }
  RTrack *Track() override { return nullptr; }
  RControllerEngine *ControllerEngine() override { return nullptr; }
  RScriptingWorld *World() override { return nullptr; }
  int GameState() override { return 0; }
  bool Pause(bool) override { return false; }
  bool IsPaused() override { return false; }
  void ResetRace() override {}
  RScriptManager *ScriptManager() override { return nullptr; }
  void LoadScripts(bool) override {}
  bool ReplaceTrack(const char *) override { return false; }
  void StartSlaves() override {}
  void StopSlaves() override {}
  bool SwitchAutoJoinHost(const char *) override { return false; }
  void SendToSlaves(const char *) override {}
  void SendCommandToClients(const char *) override {}
  void SendChat(const char *) override {}
  RNetwork *Network() override { return nullptr; }
  QPMD *Board() override { return nullptr; }
  RLiveView *LiveView() override { return nullptr; }
  RNetPhysics *NetPhysics() override { return nullptr; }
  RTyreAnalysis *TyreAnalysis() override { return nullptr; }
  bool ReloadControls(const char *) override { return false; }
  void SetLevelTuningSet(int, int) override {}
  void SafetyBad() override {}
  PMoltix **TimeOfDayEditor() override { return nullptr; }
  int TimeOfDayCurves(QCurve **, int) override { return 0; }
  PAnalyzer **Analyzer() override { return nullptr; }
  RGhost *Ghost(int) override { return nullptr; }
  RSignalGraph *SignalGraph(int) override { return nullptr; }
  bool PlayMovie(const char *, const char *, float, float) override { return false; }
  RLog *TelemetryLog() override { return nullptr; }
  bool ExportDARAB(const char *) override { return false; }
};

// The scene's three ghosts, as the ghost hook names them.
enum RScriptingGhost : int {
  RSCRIPTING_GHOST_PLAYBACK = 0,     // the lap the ghost car drives
  RSCRIPTING_GHOST_RECORD = 1,       // the local car's lap being recorded
  RSCRIPTING_GHOST_BEST_OF_HEAT = 2, // the heat's best lap, kept for saving
};

// Not owned; null: no manager. Answers what was installed before.
RScriptingHooks *vkSetScriptingHooks(RScriptingHooks *hooks);
RScriptingHooks *vkGetScriptingHooks(); // null without a manager
// Each client's part of the manager's hooks, or of the "none" ones.
RScriptingConsole &vkScriptingConsole();
RScriptingSession &vkScriptingSession();
RScriptingLinks &vkScriptingLinks();
RScriptingDevices &vkScriptingDevices();
RScriptingTools &vkScriptingTools();
RConsole *vkGetConsole(); // the manager's console, or null
// What the command families reach most: the manager's controller engine and
// loaded track (null when missing), and its console to print on (nothing
// without one).
RControllerEngine *vkGetControllerEngine();
RTrack *vkGetTrack();
void vkConsolePrintf(const char *fmt, ...) QPRINTF(1, 2);
