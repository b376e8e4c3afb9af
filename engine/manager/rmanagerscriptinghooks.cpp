// What the console and the commands reach of the manager.
#include "engine/manager/rmanagerscriptinghooks.h"

#include "engine/core/raudio.h"
#include "engine/core/rsteplock.h"
#include "engine/manager/rlevels.h"
#include "engine/manager/rmanager.h"
#include "engine/manager/rmanagercommands.h"
#include "engine/manager/rmovieplayer.h"
#include "engine/manager/rscene.h"
#include "engine/manager/rtod.h"
#include "engine/network/rautojoin.h"
#include "engine/network/rlog.h"
#include "engine/network/rmessage.h"
#include "engine/network/rmultiview.h"
#include "engine/network/rnetwork.h"

#include <algorithm>

RConsole *RManagerScriptingHooks::Console() { return RMGR ? RMGR->console : nullptr; }

std::optional<int> RManagerScriptingHooks::ScreenHeight() { return RMGR ? RMGR->windowHeight : 0; }

std::optional<int> RManagerScriptingHooks::ScreenWidth() { return RMGR ? RMGR->windowWidth : 0; }

bool RManagerScriptingHooks::HasTrack() { return RMGR && RMGR->GetTrack(); }

int RManagerScriptingHooks::GameState() { return RMGR ? RMGR->sessionState : 0; }

// Pausing needs the clock; before it exists the engine counts as paused.
bool RManagerScriptingHooks::Pause(bool on) { return RMGR && RMGR->time ? RMGR->Pause(on) : false; }

bool RManagerScriptingHooks::IsPaused() { return !RMGR || RMGR->IsPaused(); }

void RManagerScriptingHooks::StartSlaves() {
  if (RMGR) RMGR->StartSlaves();
}

void RManagerScriptingHooks::StopSlaves() {
  if (RMGR) RMGR->StopSlaves();
}

bool RManagerScriptingHooks::SwitchAutoJoinHost(const char *host) {
  if (!RMGR || !RMGR->autoJoin) return false;
  RMGR->autoJoin->SwitchHost(host);
  return true;
}

void RManagerScriptingHooks::SendToSlaves(const char *text) {
  if (RMGR && RMGR->multiview) RMGR->multiview->SendScript(text);
}

void RManagerScriptingHooks::SendCommandToClients(const char *text) {
  RNetwork *net = Network();
  if (!net || !net->IsServer()) return;
  net->GrabGlobalMessage()->OutCommand(text, true);
  net->ReleaseGlobalMessage();
}

void RManagerScriptingHooks::SendChat(const char *text) {
  if (RNetwork *net = Network()) {
    net->GrabGlobalMessage()->OutChat(text);
    net->ReleaseGlobalMessage();
  }
}

RControllerEngine *RManagerScriptingHooks::ControllerEngine() {
  return RMGR ? RMGR->controllerEngine : nullptr;
}

QPMD *RManagerScriptingHooks::Board() { return RMGR ? RMGR->board : nullptr; }

RTyreAnalysis *RManagerScriptingHooks::TyreAnalysis() {
  return RMGR ? RMGR->stabilityAnalysis : nullptr;
}

RNetPhysics *RManagerScriptingHooks::NetPhysics() { return RMGR ? RMGR->physicsBridge : nullptr; }

RLiveView *RManagerScriptingHooks::LiveView() { return RMGR ? RMGR->liveView : nullptr; }

PMoltix **RManagerScriptingHooks::TimeOfDayEditor() { return RMGR ? &RMGR->curveSet : nullptr; }

PAnalyzer **RManagerScriptingHooks::Analyzer() { return RMGR ? &RMGR->analyzer : nullptr; }

int RManagerScriptingHooks::TimeOfDayCurves(QCurve **out, int max) {
  RTOD *tod = RMGR ? RMGR->timeOfDay : nullptr;
  if (!tod) return 0;
  int n = std::min(max, int(RTOD::COUNT));
  for (int i = 0; i < n; i++) out[i] = tod->GetCurve(i);
  return n;
}

RTrack *RManagerScriptingHooks::Track() { return RMGR ? RMGR->GetTrack() : nullptr; }

RGhost *RManagerScriptingHooks::Ghost(int which) {
  RScene *s = RMGR ? RMGR->scene : nullptr;
  if (!s) return nullptr;
  switch (which) {
    case RSCRIPTING_GHOST_PLAYBACK:
      return s->playbackGhost;
    case RSCRIPTING_GHOST_RECORD:
      return s->recordGhost;
    case RSCRIPTING_GHOST_BEST_OF_HEAT:
      return s->bestOfHeatGhost;
    default:
      return nullptr;
  }
}

RSignalGraph *RManagerScriptingHooks::SignalGraph(int i) {
  return RMGR && i >= 0 && i < RManager::SIGNAL_GRAPHS ? RMGR->signalGraphs[i] : nullptr;
}

// The console's movie: the sound muted by a pause comes back first; the
// call returns when the movie has run through.
bool RManagerScriptingHooks::PlayMovie(const char *movie, const char *picture, float scaleX,
                                       float scaleY) {
  if (RMGR && RMGR->audio) vkSetMasterVolume(RMGR->audio->GetMasterVolume());
  char sound[512];
  RMoviePlayer::SoundFileOf(movie, sound, sizeof sound);
  RMoviePlayer player;
  player.SetScale(scaleX, scaleY);
  if (!player.Open(movie, sound, picture)) return false;
  player.Play();
  return true;
}

RScriptingWorld *RManagerScriptingHooks::World() { return vkManagerCommandHooks(); }

bool RManagerScriptingHooks::ReplaceTrack(const char *name) {
  return RMGR && RMGR->ReplaceTrack(name, nullptr);
}

bool RManagerScriptingHooks::ReloadControls(const char *file) {
  return RMGR && RMGR->ReloadControls(file);
}

// A car level's motion tuning set, which the motion cues read in the step.
void RManagerScriptingHooks::SetLevelTuningSet(int number, int tuningSet) {
  RLevel *level = RMGR && RMGR->levels ? RMGR->levels->Get(number) : nullptr;
  if (!level) return;
  RStepLock lock;
  level->tuningSet = tuningSet;
}

void RManagerScriptingHooks::SafetyBad() {
  if (RMGR && RMGR->scene) RMGR->scene->SafetyBad();
}

bool RManagerScriptingHooks::ExportDARAB(const char *file) {
  return TelemetryLog() && TelemetryLog()->ExportDARAB(file);
}

RLog *RManagerScriptingHooks::TelemetryLog() { return RMGR ? RMGR->telemetryLog : nullptr; }

RScriptManager *RManagerScriptingHooks::ScriptManager() {
  return RMGR ? RMGR->scriptManager : nullptr;
}

void RManagerScriptingHooks::LoadScripts(bool showCompileErrors) {
  if (RMGR) RMGR->LoadScripts(showCompileErrors);
}

void RManagerScriptingHooks::ResetRace() {
  if (RMGR) RMGR->ResetRace(true);
}

RNetwork *RManagerScriptingHooks::Network() { return RMGR ? RMGR->network : nullptr; }
