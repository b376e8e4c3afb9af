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

// Gives the console and the script commands their reach into the manager, mostly by handing out
// its current pointers or passing a call straight on. The pointers are read afresh at each call
// and may be null, so callers have to test them. Messages to other machines go through the
// network's global message, grabbed and released within one call, and a change to data that the
// physics step reads is made under the step lock.
RConsole *RManagerScriptingHooks::Console() { return m_.console; }

std::optional<int> RManagerScriptingHooks::ScreenHeight() { return m_.windowHeight; }

std::optional<int> RManagerScriptingHooks::ScreenWidth() { return m_.windowWidth; }

bool RManagerScriptingHooks::HasTrack() { return m_.GetTrack() != nullptr; }

int RManagerScriptingHooks::GameState() { return m_.sessionState; }

// Pausing needs the clock; before it exists the engine counts as paused.
bool RManagerScriptingHooks::Pause(bool on) { return m_.time ? m_.Pause(on) : false; }

bool RManagerScriptingHooks::IsPaused() { return m_.IsPaused(); }

void RManagerScriptingHooks::StartSlaves() { m_.StartSlaves(); }

void RManagerScriptingHooks::StopSlaves() { m_.StopSlaves(); }

// True means only that the auto-join object was given the host, not that a join succeeded.
bool RManagerScriptingHooks::SwitchAutoJoinHost(const char *host) {
  if (!m_.autoJoin) return false;
  m_.autoJoin->SwitchHost(host);
  return true;
}

void RManagerScriptingHooks::SendToSlaves(const char *text) {
  if (m_.multiview) m_.multiview->SendScript(text);
}

void RManagerScriptingHooks::SendCommandToClients(const char *text) {
  RNetwork *net = Network();
  // Only a server passes commands on; elsewhere the text is dropped without notice.
  if (!net || !net->IsServer()) return;
  net->GrabGlobalMessage()->OutCommand(text, true);
  net->ReleaseGlobalMessage();
}

// Unlike SendCommandToClients this has no server test, so a client can chat too.
void RManagerScriptingHooks::SendChat(const char *text) {
  if (RNetwork *net = Network()) {
    net->GrabGlobalMessage()->OutChat(text);
    net->ReleaseGlobalMessage();
  }
}

RControllerEngine *RManagerScriptingHooks::ControllerEngine() { return m_.controllerEngine; }

QPMD *RManagerScriptingHooks::Board() { return m_.board; }

RTyreAnalysis *RManagerScriptingHooks::TyreAnalysis() { return m_.stabilityAnalysis; }

RNetPhysics *RManagerScriptingHooks::NetPhysics() { return m_.physicsBridge; }

RLiveView *RManagerScriptingHooks::LiveView() { return m_.liveView; }

// Hands out the address of the manager's own pointer, so a caller can replace the object as well
// as read it. The address is never null, but the pointer it leads to may be.
PMoltix **RManagerScriptingHooks::TimeOfDayEditor() { return &m_.curveSet; }

PAnalyzer **RManagerScriptingHooks::Analyzer() { return &m_.analyzer; }

int RManagerScriptingHooks::TimeOfDayCurves(QCurve **out, int max) {
  RTOD *tod = m_.timeOfDay;
  if (!tod) return 0;
  // The smaller of the caller's room and the number of curves, so out is not overrun. Only the
  // returned number of entries is written; the rest keep their old values.
  int n = std::min(max, int(RTOD::COUNT));
  for (int i = 0; i < n; i++) out[i] = tod->GetCurve(i);
  return n;
}

RTrack *RManagerScriptingHooks::Track() { return m_.GetTrack(); }

// Null can mean no scene, an unknown number or a ghost the scene doesn't have.
RGhost *RManagerScriptingHooks::Ghost(int which) {
  RScene *s = m_.scene;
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

// An index out of range gives null instead of reading past the array.
RSignalGraph *RManagerScriptingHooks::SignalGraph(int i) {
  return i >= 0 && i < RManager::SIGNAL_GRAPHS ? m_.signalGraphs[i] : nullptr;
}

// The console's movie: the sound muted by a pause comes back first; the
// call returns when the movie has run through.
bool RManagerScriptingHooks::PlayMovie(const char *movie, const char *picture, float scaleX,
                                       float scaleY) {
  if (m_.audio) vkSetMasterVolume(m_.audio->GetMasterVolume());
  char sound[512];
  RMoviePlayer::SoundFileOf(movie, sound, sizeof sound);
  // The player lives only as long as this call, which works because Play returns after the movie
  // has ended.
  RMoviePlayer player;
  player.SetScale(scaleX, scaleY);
  // The volume has already been raised by now, so it stays up even when opening fails.
  if (!player.Open(movie, sound, picture)) return false;
  player.Play();
  return true;
}

RScriptingWorld *RManagerScriptingHooks::World() { return &world_; }

bool RManagerScriptingHooks::ReplaceTrack(const char *name) {
  return m_.ReplaceTrack(name, nullptr);
}

bool RManagerScriptingHooks::ReloadControls(const char *file) { return m_.ReloadControls(file); }

// A car level's motion tuning set, which the motion cues read in the step.
void RManagerScriptingHooks::SetLevelTuningSet(int number, int tuningSet) {
  // The lookup comes before the lock, so an unknown level number returns without holding up a
  // step; only the write is guarded.
  RLevel *level = m_.levels ? m_.levels->Get(number) : nullptr;
  if (!level) return;
  RStepLock lock;
  level->tuningSet = tuningSet;
}

void RManagerScriptingHooks::SafetyBad() {
  if (m_.scene) m_.scene->SafetyBad();
}

bool RManagerScriptingHooks::ExportDARAB(const char *file) {
  return TelemetryLog() && TelemetryLog()->ExportDARAB(file);
}

RLog *RManagerScriptingHooks::TelemetryLog() { return m_.telemetryLog; }

RScriptManager *RManagerScriptingHooks::ScriptManager() { return m_.scriptManager; }

void RManagerScriptingHooks::LoadScripts(bool showCompileErrors) {
  m_.LoadScripts(showCompileErrors);
}

// Shows the black picture during the reset, which the race's own reset leaves out by passing
// false.
void RManagerScriptingHooks::ResetRace() { m_.ResetRace(true); }

RNetwork *RManagerScriptingHooks::Network() { return m_.network; }
