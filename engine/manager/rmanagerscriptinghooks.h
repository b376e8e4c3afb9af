// What the console and the commands reach of the manager, each object once
// it exists.
#pragma once

#include "engine/manager/rmanagercommands.h"
#include "engine/scripting/rscriptinghooks.h"

// Lets the console and the commands work on one running manager through the general
// RScriptingHooks interface. The adapter holds a reference to the manager and, beside it, a second
// adapter for the scripting world, built on that same manager.
class RManager;

// The screen sizes are optionals, so a missing size differs from a size of 0. TimeOfDayEditor()
// and Analyzer() return a pointer to a pointer, which lets a caller reach the slot that holds the
// object and not just the object.
class RManagerScriptingHooks final : public RScriptingHooks {
public:
  // The manager is kept by reference, so it must outlive this object.
  explicit RManagerScriptingHooks(RManager &manager) : m_(manager), world_(manager) {}
  RConsole *Console() override;
  std::optional<int> ScreenHeight() override;
  std::optional<int> ScreenWidth() override;
  bool HasTrack() override;
  int GameState() override;
  bool Pause(bool on) override;
  bool IsPaused() override;
  void StartSlaves() override;
  void StopSlaves() override;
  bool SwitchAutoJoinHost(const char *host) override;
  void SendToSlaves(const char *text) override;
  void SendCommandToClients(const char *text) override;
  void SendChat(const char *text) override;
  RControllerEngine *ControllerEngine() override;
  QPMD *Board() override;
  RTyreAnalysis *TyreAnalysis() override;
  RNetPhysics *NetPhysics() override;
  RLiveView *LiveView() override;
  PMoltix **TimeOfDayEditor() override;
  PAnalyzer **Analyzer() override;
  int TimeOfDayCurves(QCurve **out, int max) override;
  RTrack *Track() override;
  RGhost *Ghost(int which) override;
  RSignalGraph *SignalGraph(int i) override;
  bool PlayMovie(const char *movie, const char *picture, float scaleX, float scaleY) override;
  RScriptingWorld *World() override;
  bool ReplaceTrack(const char *name) override;
  bool ReloadControls(const char *file) override;
  void SetLevelTuningSet(int level, int tuningSet) override;
  void SafetyBad() override;
  bool ExportDARAB(const char *file) override;
  RLog *TelemetryLog() override;
  RScriptManager *ScriptManager() override;
  void LoadScripts(bool showCompileErrors) override;
  void ResetRace() override;
  RNetwork *Network() override;

private:
  RManager &m_;
  RManagerScriptingWorld world_;
};
