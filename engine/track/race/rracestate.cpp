// Sessions and the race states: waiting for the cars, the start scene, the
// lights, running, the finish flag, all cars in, the fade and the next
// session; laps counted at the finish.
#include "engine/track/race/rrace.h"

#include "engine/car/rcar.h"
#include "engine/car/rnetphysics.h"
#include "engine/core/rtime.h"
#include "engine/core/vkreport.h"
#include "engine/track/race/revent.h"
#include "engine/track/race/rracestatus.h"
#include "engine/track/rtrack.h"
#include "vaska/toolkit/pprocess.h"
#include "vendax/core/log.h"
#include "vendax/core/qinfo.h"
#include "vendax/core/qtimer.h"
#include "world/nodes/worldforegroundnode.h"

#include <cstdio>
#include <cstring>

namespace {

int SessionSetting(const char *key, int def) {
  return RCTX->info ? RCTX->info->GetInt(key, def) : def;
}

bool IsServer() { return RRace::Link().IsRaceServer(); }
bool IsGameBroken() { return RRace::Session().IsGameBroken(); }
WorldForegroundNode *Foreground() { return RRace::Fades().Foreground(); }
RTrack *Track() { return RRace::World().Track(); }

// A heat name goes into a console command and names a file: letters,
// digits, '_', '-' and '.', not starting with a dot, at most 64 characters.
bool IsSafeFileName(const char *name) {
  const size_t n = strlen(name);
  if (n == 0 || n > 64 || name[0] == '.') return false;
  for (size_t i = 0; i < n; i++) {
    const char c = name[i];
    const bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                    c == '_' || c == '-' || c == '.';
    if (!ok) return false;
  }
  return true;
}

} // namespace

// A lap count or a time limit is enough to ask for qualifying; with neither, the event goes
// straight to the race.
void RRace::StartEvent() {
  RTrack *track = Track();
  Logs().StatsEventStart(track ? track->GetName() : "");
  if (SessionSetting("race.qualify_laps", 0) || SessionSetting("race.qualify_time", 0))
    StartSessionOfType(SESSION_QUALIFY);
  else
    StartSessionOfType(SESSION_RACE);
}

void RRace::StartSessionOfType(int type) {
  sessionType_ = type;
  eventType_ = SessionSetting("race.event_type", 2);
  if (type == SESSION_QUALIFY) {
    laps_ = SessionSetting("race.qualify_laps", 0);
    // The settings give seconds and the field holds milliseconds: 300 becomes 300000. A 0 stays 0,
    // which OnRaceStarted takes as no time limit.
    sessionTimeLimit_ = SessionSetting("race.qualify_time", 0) * 1000;
    Logs().StatsSessionStart("QUALIFY");
  } else {
    laps_ = SessionSetting("race.laps", 0);
    if (laps_ == 0) laps_ = NO_LAP_COUNT;
    sessionTimeLimit_ = SessionSetting("race.max_time_race", 0) * 1000;
    if (qualifyResult_.count > 0) ShuffleGrid();
    Logs().StatsSessionStart("RACE");
  }
  // The lap count and the time limit have to be in place by now, since StartSession copies laps_
  // into lapsToGo_. It is called here only when ResetRace returns false.
  if (!Session().ResetRace()) StartSession();
}

// Clears what the last session left behind. A stopTime_ of 0 means no deadline, and lapsToGo_ is
// counted down from laps_ again.
void RRace::StartSession() {
  splitDifference_ = 99999;
  sessionStartTime_ = 0;
  autoReturnTime_ = 0;
  stopTime_ = 0;
  raceTimer_->Reset();
  lapsToGo_ = laps_;
  lastLight_ = 0;
  carsIn_ = 0;
  raceStatus_->Reset();
  raceStatus_->SetTrack(Track());
  SetState(RRACE_WAIT_FOR_CARS);
  for (Entry &e : entries_) {
    e.place = -1;
    e.distance = 0;
  }
  for (int &d : distanceOrder_) d = -1;
  standings_ = {};
  displayMode_ = SessionSetting("stats.race_view", 2);
  displayModeCount_ = SessionSetting("stats.max_race_view", 7);
  if (displayModeCount_ < 1) {
    vkWarning("stats.max_race_view cannot be <1; set to 1");
    displayModeCount_ = 1;
  }
  RCTX->SetInfoText("");
  char line[80];
  snprintf(line, sizeof line, "--- Session started (%s) ---", GetSessionTypeName(sessionType_));
  Logs().LapLog(line);
  problemMuted_ = false;
  engageAsked_ = false;
}

void RRace::Update() {
  SendPendingCrossings();
  // A track loaded after the session started counts its timelines too.
  raceStatus_->SetTrack(Track());
  SortPositions();
  CheckAssists();
  OKForNextSession();
  CheckAutoReturn();
  // Published after OKForNextSession, so a state change in this frame shows at once. Outside the
  // running and finish flag states the session time reads 0.
  RCTX->race.sessionTime =
      state_ == RRACE_RUNNING || state_ == RRACE_FINISH_FLAG ? GetSessionTime() : 0;
  // The network reads the flags word (whether other machines' cars hide).
  RCTX->race.flags = flags_;
}

// Runs once per Update and tests only what ends the current state. Starting the lights and waving
// the finish flag are left to the server, while the other steps are taken by each machine for
// itself. A multiview slave takes no steps here.
void RRace::OKForNextSession() {
  if (RCTX->multiviewSlave) return;
  const int now = RSimNow();
  switch (state_) {
    case RRACE_WAIT_FOR_CARS:
      // The session cannot leave this state before the controllers are
      // engaged; when the host has not engaged them (the editor never does),
      // the session's first frame does, once.
      if (!engageAsked_ && !Session().ControllersEngaged()) {
        engageAsked_ = true;
        Session().EngageControllers();
      }
      if (AreAllClientsReady() && !Session().SplashShowing()) {
        RCTX->ConsolePrint("Begin Start scene!\n");
        BeginStartScene();
      }
      break;
    case RRACE_START_SCENE:
      // BeginStartScene set stopTime_ to the end of the scene. The state stays the same until
      // TriggerLights runs, so the command goes out again in later frames until then.
      if (IsServer() && now > stopTime_) SendTriggerLights();
      break;
    case RRACE_START_LIGHTS:
      StepStartLights();
      break;
    case RRACE_RUNNING:
      if (stopTime_) {
        const int remaining = stopTime_ - now;
        if (remaining > 0 && remaining < countdownStart_)
          ShowCountdown(sessionType_ == SESSION_QUALIFY ? "racing.race_ends_qual"
                                                        : "racing.race_ends",
                        remaining);
        else if (remaining <= 0 && IsServer())
          SendFinishFlag(true);
      }
      // The state is tested again because without a network link the time-up flag sent just above
      // is handled at once and may have moved the state on; a second flag would then be sent for
      // the same finish.
      if (state_ == RRACE_RUNNING && lapsToGo_ <= 0 && IsServer()) SendFinishFlag(false);
      break;
    case RRACE_FINISH_FLAG:
      if (AreAllCarsDone()) AllCarsFinished();
      break;
    case RRACE_ALL_FINISHED:
      // stopTime_ now holds the end of the cooldown, set by AllCarsFinished. The same field served
      // as the end of the start scene and as the race deadline, so each state must set it anew on
      // entry.
      if (stopTime_ && now >= stopTime_) StartFadeOut();
      break;
    case RRACE_FADING_OUT:
      if (fadeOutFader_->GetValue() >= 0.99f) {
        const bool ok = CanStartNextSession();
        RCTX->ConsolePrint("OKForNextSession: %d\n", ok ? 1 : 0);
        if (ok) {
          // The state is set before NextSession, because that call may start a session and put it
          // into RRACE_WAIT_FOR_CARS; the other order would overwrite that.
          SetState(RRACE_INACTIVE);
          NextSession();
        }
      }
      break;
    default:
      break;
  }
}

void RRace::ShowCountdown(const char *key, int remainingMs) {
  // Rounds up, so the text does not reach 0 before the deadline: 1 ms and 1000 ms both show 1, and
  // 1001 ms shows 2.
  const int seconds = (remainingMs + 999) / 1000;
  char text[256];
  FormatText(text, sizeof text, Text(key), &seconds, 1);
  RCTX->SetInfoText(text);
}

// The language files are data: their texts take our numbers at "%d" only;
// any other '%' stays as it is, so a text can't make the formatting read
// what was never passed.
void RRace::FormatText(char *out, size_t size, const char *format, const int *values, int count) {
  // n + 1 < size keeps one byte for the closing zero, so size must be at least 1. Once the values
  // are used up, a further "%d" is copied as it stands.
  size_t n = 0;
  int used = 0;
  for (const char *p = format; *p && n + 1 < size; p++) {
    if (p[0] == '%' && p[1] == 'd' && used < count) {
      n += size_t(snprintf(out + n, size - n, "%d", values[used++]));
      // snprintf returns the length it wanted, not what it wrote. With size 8, n 6 and the value
      // 1234 it returns 4, n becomes 10 and is pulled back to 7, the last byte of the buffer.
      if (n >= size) n = size - 1;
      p++;
    } else if (p[0] == '%' && p[1] == '%') {
      out[n++] = '%';
      p++;
    } else {
      out[n++] = *p;
    }
  }
  out[n] = 0;
}

// Polled every frame while waiting for the cars. The server also checks its clients, and the first
// one that is not ready ends the check; the report timer keeps those client lines to about one a
// second.
bool RRace::AreAllClientsReady() {
  if (RCTX->GetCarCount() < expectedCars_) return false;
  if (!Session().ControllersEngaged()) return false;
  if (IsServer() && !RCTX->multiviewSlave) {
    clientReport_->Resume();
    bool print = false;
    if (clientReport_->GetMilliSeconds() >= 1000) {
      clientReport_->Restart();
      print = true;
    }
    const int clients = Link().ClientCount();
    for (int i = 0; i < clients; i++) {
      int id = 0, loaded = 0;
      bool mvReady = true;
      if (!Link().Client(i, &id, &loaded, &mvReady)) continue;
      if (loaded < expectedCars_) {
        if (print) RCTX->ConsolePrint("Not all cars loaded yet on MP client %d", id);
        return false;
      }
      if (!mvReady) {
        if (print) RCTX->ConsolePrint("MV not ready to display on client %d\n", id);
        return false;
      }
    }
    const int expected = SessionSetting("multiplayer.expected_clients", 0);
    if (clients < expected) {
      const int timeout = SessionSetting("multiplayer.expected_clients_timeout", 120);
      RCTX->ConsolePrint("Waiting for MP clients (%d out of %d) - timeout %d/%d\n", clients,
                         expected, RSimNow() / 1000, timeout);
      // The timeout is held against the simulation clock itself, not against the time spent in
      // this wait: the default 120 ends the game once RSimNow passes 120000. The broken-game test
      // keeps later frames from ending it again.
      if (RSimNow() > timeout * 1000 && !IsGameBroken()) {
        vkWarning("Not all MP clients connected yet; timeout, giving up, ending game");
        Session().BreakGameHard();
      }
      return false;
    }
  }
  if (!Link().MultiviewSlavesReady()) {
    if (++slaveWaits_ % 50 == 0) RCTX->ConsolePrint("Waiting for multiview slaves to be ready.\n");
    return false;
  }
  return true;
}

void RRace::BeginStartScene() {
  SetState(RRACE_START_SCENE);
  stopTime_ = RSimNow() + startSceneTime_;
  const int splash = Session().SplashTime();
  // The foreground is made opaque and faded out only when there is no splash time; with one, the
  // foreground is left as it is.
  if (!RCTX->multiviewSlave && splash == 0) {
    if (WorldForegroundNode *fg = Foreground()) {
      fg->SetAlpha(1);
      fg->FadeOut();
    }
  }
}

void RRace::SendTriggerLights() {
  if (!IsServer()) return;
  // Without a network link this machine takes the command itself.
  if (!HasServerLink()) {
    TriggerLights();
    return;
  }
  // The command is sent ten times. TriggerLights ignores repeats, so one copy that arrives is
  // enough and the rest change nothing.
  for (int i = 0; i < 10; i++) Link().SendCommand("trigger lights", false);
}

void RRace::TriggerLights() {
  // The race timer is restarted when the lights begin and again when the race starts, so a late
  // copy of the command finds it running and cannot bring the lights back in the middle of a race.
  if (state_ == RRACE_START_LIGHTS || raceTimer_->IsRunning()) return;
  raceTimer_->Restart();
  lastLight_ = 0;
  SetState(RRACE_START_LIGHTS);
}

// The lights count on the race timer in the frame, not in the paint, so a
// race starts on a machine that never paints (a server, a headless run).
void RRace::StepStartLights() {
  // Whole division: with 1000 ms per light, 2500 ms gives light 2 and 4000 ms gives light 4, which
  // starts the race below.
  const int light = raceTimer_->GetMilliSeconds() / timePerLight_;
  if (light != lastLight_) {
    lastLight_ = light;
    if (hornsFound_) PlayHorn(light == 4);
    if (flags_ & SHOW_START_NUMBERS) {
      char text[16];
      // Lights 1, 2 and 3 show "3", "2" and "1". Nothing is shown for light 0, since lastLight_
      // starts at 0 too, and the "0" of light 4 is cleared further down in the same call.
      snprintf(text, sizeof text, "%d", 4 - light);
      RCTX->SetInfoText(text);
    }
  }
  SetLights(light);
  if (light > 3) {
    OnRaceStarted();
    RCTX->SetInfoText("");
    RCTX->ConsolePrint("Race has started!\n");
    // From here the timer counts from the start of the race instead of from the first light.
    raceTimer_->Restart();
  }
}

void RRace::OnRaceStarted() {
  const int now = RSimNow();
  sessionStartTime_ = now;
  stopTime_ = sessionTimeLimit_ ? now + sessionTimeLimit_ : 0;
  SetState(RRACE_RUNNING);
  if (RCTX->physicsBridge) RCTX->physicsBridge->OnRaceStart();
  RCTX->ConsolePrint("#race_started\n");
  ResetStandings();
}

// Replaces the current deadline, a session time limit included. OKForNextSession then shows the
// countdown, and the server sends the flag when the time is up.
void RRace::EndRaceIn(int seconds) {
  if (state_ != RRACE_RUNNING) return;
  stopTime_ = RSimNow() + seconds * 1000;
  RCTX->ConsolePrint("RRace:EndRaceIn(); tStop=%d\n", stopTime_);
}

void RRace::SendFinishFlag(bool timeUp) {
  REvent e;
  e.kind = REvent::FINISH_FLAG;
  // The value 1 makes RRaceStatus::OnEvent mark every car finished at once. With 0 each car goes
  // on until it crosses the finish itself.
  e.value = timeUp ? 1 : 0;
  if (HasServerLink())
    RCTX->SendRaceEvent(&e);
  else
    raceStatus_->OnEvent(&e); // no network link: this machine is every client
  RCTX->ConsolePrint("Sending Finish flag to all MP clients\n");
}

void RRace::WaveFinishFlag() {
  // States are compared by their order in the enum here and in AllCarsFinished, so a new state
  // must be placed with these tests in mind.
  if (state_ > RRACE_RETURNING) {
    RCTX->ConsolePrint("WaveFinishFlag: already beyond finish flag\n");
    return;
  }
  SetState(RRACE_FINISH_FLAG);
  RCTX->ConsolePrint("Finish flag waved\n");
  // Qualifying does not wait for the cars still out on the track: its results are taken as soon as
  // the flag falls.
  if (sessionType_ == SESSION_QUALIFY) AllCarsFinished();
}

void RRace::AddOneFinishedCar(RCar *car) {
  qmsg("AddOneFinishedCar\n");
  carsIn_++;
  if (car) car->flags |= RCAR_FINISHED;
}

// A disqualified car counts as done, as it may never reach the finish. With no cars at all the
// answer is true.
bool RRace::AreAllCarsDone() const {
  const int n = RCTX->GetCarCount();
  for (int i = 0; i < n; i++) {
    RCar *car = RCTX->GetCar(i);
    if (car && !(car->flags & RCAR_FINISHED) && !(car->raceFlags & RACEFLAG_DISQUALIFIED))
      return false;
  }
  return true;
}

void RRace::AllCarsFinished() {
  // The closing work below must run once per session. A second call finds the state already moved
  // on and leaves.
  if (state_ > RRACE_FINISH_FLAG) {
    RCTX->ConsolePrint("AllCarsFinished; all car finished already\n");
    return;
  }
  RCTX->ConsolePrint("All cars finished.\n");
  SetState(RRACE_ALL_FINISHED);
  RCTX->SetInfoText("");
  Session().RestControllers();
  // The snapshot has to come before the next grid is sent, because SendNextGridFromQualifying
  // reads the qualifying result filled here.
  SnapshotResults();
  displayMode_ = 4;
  if (sessionType_ == SESSION_QUALIFY && qualifyResult_.count > 0 && IsServer())
    SendNextGridFromQualifying();
  stopTime_ = RSimNow() + (sessionType_ == SESSION_QUALIFY ? cooldownQualify_ : cooldownRace_);
  if (WorldForegroundNode *fg = Foreground()) fg->FadeTo(1);
  Logs().StatsSessionEnd();
  Logs().StatsEventEnd();
  for (int i = 0; i < RCTX->GetCarCount(); i++)
    if (RCar *car = RCTX->GetCar(i)) Logs().RaceEndLine(car);
  Logs().LastRace();
  OutRaceResults();
  // The best ghost is kept by the ghosts' part; the command names the
  // heat, which becomes part of a file name, so only a plain name is used.
  RCar *local = RCTX->GetLocalCar();
  if (local && !local->IsNetworkCar() && SessionSetting("ghost.auto_save", 0)) {
    RCTX->GhostKeepBest();
    qstring heat;
    if (RCTX->info) RCTX->info->GetString("race.heat", heat, "");
    const char *name = heat.GetCString();
    char command[128];
    if (name[0] && !IsSafeFileName(name)) {
      vkWarning("race.heat='%s' is not a plain file name; ghost saved without it", name);
      name = "";
    }
    // A heat named "7" gives "ghost save heat7", and without a heat the command ends in "heat".
    // The name is at most 64 characters by now, so the buffer holds it whole.
    snprintf(command, sizeof command, "ghost save heat%s", name);
    RCTX->ExecCommand(command);
  }
  RCTX->RunScript("on_allfinished", true);
}

void RRace::StartFadeOut() {
  if (WorldForegroundNode *fg = Foreground()) fg->FadeIn();
  fadeOutFader_->FadeIn();
  SetState(RRACE_FADING_OUT);
}

// Only qualifying in a game that is not broken has to wait, until the next grid is known. The
// fading state asks again each frame.
bool RRace::CanStartNextSession() const {
  if (IsGameBroken() || sessionType_ != SESSION_QUALIFY) return true;
  return flags_ & NEXT_GRID_KNOWN;
}

void RRace::NextSession() {
  // The flag is used up here, so a later qualifying session waits for its own grid.
  flags_ &= ~NEXT_GRID_KNOWN;
  // A race follows qualifying only if it has a lap count or a time limit; in all other cases the
  // game ends here.
  if (!IsGameBroken() && sessionType_ == SESSION_QUALIFY &&
      (SessionSetting("race.laps", 0) || SessionSetting("race.max_time_race", 0))) {
    StartSessionOfType(SESSION_RACE);
    return;
  }
  Session().BreakGameHard();
}

void RRace::OnLap(RCar *car, int lap) {
  if (!car) return;
  Logs().LapLine(car);
  // The lap just completed is the current lap here, counted from 1 as
  // the lap log counts it, so the first lap has its line too.
  if (!RCTX->multiviewSlave) {
    const char *driver = World().DriverName(car);
    const int current = GetCurrentLap(car);
    if (driver && current >= 0) Logs().StatsLap(driver, GetLastLapTime(car), current + 1);
  }
  int newLapsToGo = laps_ - lap;
  qmsg("newLapsToGo %d, laps %d, carLaps %d, lapsToGo %d\n", newLapsToGo, laps_, lap, lapsToGo_);
  if (newLapsToGo < 0) newLapsToGo = 0;
  bool goesOn = true;
  // lapsToGo_ only falls, so it follows the leading car. With 10 laps, a car at lap 7 sets it to
  // 3; a car at lap 5 then works out 5 and changes nothing.
  if (newLapsToGo < lapsToGo_) {
    lapsToGo_ = newLapsToGo;
    goesOn = newLapsToGo > 0;
  }
  if (IsPointToPointTrack() && goesOn) PrepareToReturnToStart();
  if (IsServer()) Link().SendText(&standings_);
  RCTX->RunScript("onlap", true);
}

void RRace::OnStartLineCrossed(RCar *car, int lap, int time) {
  (void)lap;
  if (car) Logs().LapMarker(car, time);
}

void RRace::ProblemFade() {
  RCTX->ConsolePrint("Prevent sickness; fade\n");
  const float alpha = RCTX->info ? RCTX->info->GetFloat("fx.problem_fade", 0.2f) : 0.2f;
  if (WorldForegroundNode *fg = Foreground()) fg->FadeTo(alpha);
  Fades().SetMasterVolume(0);
  // Remembers the mute only when it came while the race was running; StartSession clears it.
  problemMuted_ = state_ == RRACE_RUNNING;
}
