// Construction and teardown, the settings, the parameter tree, the queries
// and the display mode.
#include "engine/track/race/rrace.h"

#include "engine/car/rcar.h"
#include "engine/car/rgearbox.h"
#include "engine/car/rtelemetry.h"
#include "engine/core/rtime.h"
#include "engine/core/vkreport.h"
#include "engine/track/race/rlaporder.h"
#include "engine/track/race/rracestatus.h"
#include "engine/track/rtrack.h"
#include "kzm/gl/dbitmaptexture.h"
#include "vaska/params/psystem.h"
#include "vaska/toolkit/pprocess.h"
#include "vendax/app/qsample.h"
#include "vendax/core/language.h"
#include "vendax/core/log.h"
#include "vendax/core/osfiles.h"
#include "vendax/core/qinfo.h"
#include "vendax/core/qtimer.h"

#include <algorithm>
#include <cmath>

namespace {

// One of these answers where nothing is installed, so World(), Session() and the rest return a
// reference in any case; HasWorld() and its like tell the two cases apart.
RNoRaceWorld noWorld;
RNoRaceSession noSession;
RNoRaceLink noLink;
RNoRaceFades noFades;
RNoRaceLogs noLogs;
RRaceWorld *installedWorld = nullptr;
RRaceSession *installedSession = nullptr;
RRaceLink *installedLink = nullptr;
RRaceFades *installedFades = nullptr;
RRaceLogs *installedLogs = nullptr;

template <typename Seam> Seam *Swap(Seam *&installed, Seam *seam) {
  Seam *old = installed;
  installed = seam;
  return old;
}

QInfo *Settings() { return RCTX->info; }

int ReadInt(const char *key, int def) { return Settings() ? Settings()->GetInt(key, def) : def; }

} // namespace

// Asks the settings at each call, not the race's expectedCars_. Without the key the count needed
// is 0, so the answer is true at once.
bool RNoRaceLink::MultiviewSlavesReady() {
  return RCTX->GetCarCount() >= ReadInt("race.expected_cars", 0);
}

RRaceWorld *RRace::SetWorld(RRaceWorld *w) { return Swap(installedWorld, w); }
RRaceSession *RRace::SetSession(RRaceSession *s) { return Swap(installedSession, s); }
RRaceLink *RRace::SetLink(RRaceLink *l) { return Swap(installedLink, l); }
RRaceFades *RRace::SetFades(RRaceFades *f) { return Swap(installedFades, f); }
RRaceLogs *RRace::SetLogs(RRaceLogs *l) { return Swap(installedLogs, l); }

RRaceWorld &RRace::World() { return installedWorld ? *installedWorld : noWorld; }
RRaceSession &RRace::Session() { return installedSession ? *installedSession : noSession; }
RRaceLink &RRace::Link() { return installedLink ? *installedLink : noLink; }
RRaceFades &RRace::Fades() { return installedFades ? *installedFades : noFades; }
RRaceLogs &RRace::Logs() { return installedLogs ? *installedLogs : noLogs; }

bool RRace::HasWorld() { return installedWorld != nullptr; }
bool RRace::HasSession() { return installedSession != nullptr; }
bool RRace::HasLink() { return installedLink != nullptr; }
bool RRace::HasFades() { return installedFades != nullptr; }
bool RRace::HasLogs() { return installedLogs != nullptr; }

RRace::RRace() {
  ClearEntries(entries_);
  for (int &d : distanceOrder_) d = -1;
  for (float &f : aiPerformance_) f = 1;
  raceStatus_ = new RRaceStatus;
  fadeOutFader_ = new PTimedFader;
  fadeOutFader_->duration = 1000;
  // The console and scripts reach these by path.
  parameters_ = new PSystem("race", RCTX->parameterRoot);
  // The tree gets the addresses of the race's own fields, so the race must stay where it is; the
  // destructor deletes the tree while those fields still exist.
  parameters_->AddParameterInt("display_mode", nullptr, &displayMode_);
  parameters_->AddParameterInt("display_mode_max", nullptr, &displayModeCount_);
  parameters_->AddParameterInt("expected_cars", nullptr, &expectedCars_);
  parameters_->AddParameterInt("laps", nullptr, &laps_);
  parameters_->AddParameterInt("max_session_time", nullptr, &sessionTimeLimit_);
  parameters_->AddParameterInt("stop_time", nullptr, &stopTime_);
  parameters_->AddParameterInt("auto_return_time", nullptr, &autoReturnTime_);
  parameters_->AddParameterInt("cars_in", nullptr, &carsIn_);
  parameters_->AddSignalInt("laps_to_go", nullptr, &lapsToGo_);
  raceTimer_ = new QTimer;
  clientReport_ = new QTimer;
  ReadSettings();
  // The session before any event is a race session without a lap count: with
  // no laps to go it would end as the lights go out, and stop the clock.
  laps_ = NO_LAP_COUNT;
  StartSession();
  LoadImages();
  sessionTimeLimit_ = 0;
  eventType_ = 2;
  // Without a sound system the samples read nothing; the horns still count
  // as there when their files are.
  hornsFound_ = QFileExists("data/audio/horn_lo.wav");
  hornLow_ = new QSample("data/audio/horn_lo.wav", QSample::TWO_D);
  hornHigh_ = new QSample("data/audio/horn_hi.wav", QSample::TWO_D);
}

RRace::~RRace() {
  // Another race may have installed its hooks since; those must stay.
  if (GetCurrent() == this) RemoveHooks();
  Logs().StatsSessionEnd();
  Logs().StatsEventEnd();
  delete hornLow_;
  delete hornHigh_;
  hornLow_ = hornHigh_ = nullptr;
  DBitMapTexture **textures[] = {&lightsTexture_, &standingsTexture_, &flagTextures_[0],
                                 &flagTextures_[1], &flagTextures_[2]};
  for (DBitMapTexture **t : textures) {
    if (*t && (*t)->Detach()) delete *t;
    *t = nullptr;
  }
  delete raceTimer_;
  raceTimer_ = nullptr;
  delete clientReport_;
  clientReport_ = nullptr;
  delete fadeOutFader_;
  fadeOutFader_ = nullptr;
  delete raceStatus_;
  raceStatus_ = nullptr;
  delete parameters_;
  parameters_ = nullptr;
}

void RRace::ReadSettings() {
  // Seconds in the settings, milliseconds in the fields: the default 999 becomes 999000.
  // race.time_per_light below is taken as milliseconds already.
  countdownStart_ = ReadInt("race.countdown_start", 999) * 1000;
  cooldownQualify_ = ReadInt("race.cooldown_time", 0) * 1000;
  cooldownRace_ = ReadInt("race.cooldown_time_race", 0) * 1000;
  startSceneTime_ = ReadInt("race.startscene_time", 1) * 1000;
  // Bits are only added here: HIDE_OTHERS_IN_QUALIFY from the field's initial value stays, and a
  // setting of 0 leaves a bit that is already set.
  if (ReadInt("race.show_start_numbers", 0)) flags_ |= SHOW_START_NUMBERS;
  if (ReadInt("race.show_start_lights", 1)) flags_ |= SHOW_START_LIGHTS;
  if (ReadInt("race.disengage_at_race_end", 1)) flags_ |= DISENGAGE_AT_END;
  timePerLight_ = ReadInt("race.time_per_light", 1000);
  if (ReadInt("stats.show_wrong_direction", 1)) flags_ |= SHOW_WRONG_DIRECTION;
  quickStart_ = ReadInt("race.quickstart", 0) != 0;
  flagRect_ = QRect();
  if (Settings()) Settings()->GetRect("stats.flag_pos", &flagRect_);
  if (flagRect_.width == 0) flagRect_ = QRect(325, 160, 150, 110);
  lightsY_ = ReadInt("stats.lights_y", 50);
  standingsAlphaScale_ =
      Settings() ? Settings()->GetFloat("stats.standings_alpha_scale", 1.0f) : 1.0f;
  expectedCars_ = ReadInt("race.expected_cars", 0);
  // Must follow the reads above, as it overrides two of them: 1 ms for each light and no start
  // scene.
  if (quickStart_) {
    timePerLight_ = 1;
    startSceneTime_ = 0;
  }
  // A light period of 0 would divide by zero in the lights.
  if (timePerLight_ < 1) timePerLight_ = 1;
}

void RRace::ClearEntries(Entry *table) const {
  for (int i = 0; i < MAX_CARS; i++) table[i] = {-1, 0, -1, 0};
}

// Besides the state, three other values are copied to RCTX->race as they stand now. SetFlags and
// ClearFlags change flags_ alone, so their bits cross with a call here.
void RRace::SetState(int state) {
  state_ = state;
  RCTX->race.state = state;
  RCTX->race.sessionType = sessionType_;
  RCTX->race.sessionMaxTime = sessionTimeLimit_;
  RCTX->race.flags = flags_;
}

const char *RRace::Text(const char *key) const {
  const char *t = RCTX->language ? RCTX->language->GetString(key) : nullptr;
  return t ? t : key;
}

int RRace::GetSessionTime() const { return RSimNow() - sessionStartTime_; }

// Only RRACE_RUNNING counts: under the finish flag, where IsRacing() still holds, this is back to
// 0.
int RRace::GetRaceTime() const { return state_ == RRACE_RUNNING ? GetSessionTime() : 0; }

// CanDrive() is already true under the start lights, so a manual box may be put in gear there; an
// automatic has to wait. A null car gets the general answer.
bool RRace::IsShiftingAllowed(RCar *car) const {
  if (car && state_ == RRACE_START_LIGHTS && car->gearbox && car->gearbox->IsAutomatic())
    return false;
  return CanDrive();
}

// With a lap of 5000, a at 4900 and b at 100: -4800 is below -2500, so b is 200 ahead. The other
// way round 4800 stays as it is. A missing car or telemetry gives 0, the same as side by side.
float RRace::GetTrackDistance(RCar *a, RCar *b) const {
  if (!a || !b || !a->telemetry || !b->telemetry) return 0;
  return RLapOrder::Distance(a->telemetry->longDistanceLap, b->telemetry->longDistanceLap,
                             a->telemetry->lapLength);
}

// 9999999 means that no car counted: there is no other, the others are hidden or left out, or
// `car` itself is hidden or null. The lowest bit of `flags` leaves out disqualified and problem
// cars.
float RRace::GetNearestCarDistance(RCar *car, int flags) const {
  float nearest = 9999999;
  if (!car) return nearest;
  const int n = RCTX->GetCarCount();
  for (int i = 0; i < n; i++) {
    RCar *other = RCTX->GetCar(i);
    if (!other || other == car || other->IsHidden() || car->IsHidden()) continue;
    if ((flags & 1) && (other->raceFlags & (RACEFLAG_DISQUALIFIED | RACEFLAG_CAR_PROBLEM)))
      continue;
    const float d = std::fabs(GetTrackDistance(other, car));
    if (d < nearest) nearest = d;
  }
  return nearest;
}

// Bits are table indices, so the car must stand at its own index in the scene's table. On false
// *cars isn't written, and the caller has to look at the cars itself.
bool RRace::FindCarsWithin(RCar *car, float behind, float ahead, float perWidth, uint64_t *cars) {
  const int n = RCTX->GetCarCount();
  if (!car || n > RLapOrder::MAX_CARS || car->index < 0 || car->index >= n ||
      RCTX->GetCar(car->index) != car)
    return false;
  // Once made under a hold, the order is built again only when the car count differs or after
  // HoldLapOrder, which must be called when a lap distance changes. Without a hold each call
  // builds it.
  if (!lapOrderMade_ || lapOrder_.GetCount() != n) {
    lapOrder_.Clear();
    float widest = 0; // squared
    for (int i = 0; i < n; i++) {
      const RCar *c = RCTX->GetCar(i);
      // A slot without a car or telemetry is still added, to keep order index and table index
      // equal; being unmeasured, it comes back in each mask.
      const RTelemetry *t = c ? c->telemetry : nullptr;
      // Hidden cars are placed too: whether one counts is the asker's.
      lapOrder_.Add(t != nullptr, true, t ? t->longDistanceLap : 0, t ? t->lapLength : 0);
      if (c)
        widest =
            std::max(widest, c->boundSize[0] * c->boundSize[0] + c->boundSize[2] * c->boundSize[2]);
    }
    lapOrder_.Sort();
    // The largest square is kept, so one root serves the whole field: a car of 2 by 4.8 gives
    // 27.04, a diagonal of 5.2 and a half of 2.6.
    widest_ = 0.5f * std::sqrt(widest);
    lapOrderMade_ = lapOrderHeld_;
  }
  *cars = lapOrder_.Within(car->index, behind, ahead + perWidth * widest_);
  return true;
}

float RRace::GetAIPerformance(int i) const {
  return i >= 0 && i < MAX_CARS ? aiPerformance_[i] : 1.0f;
}

const char *RRace::GetSessionTypeName(int type) {
  switch (type) {
    case SESSION_RACE:
      return "Race";
    case SESSION_QUALIFY:
      return "Qualify";
    default:
      return "<?sessionType?>";
  }
}

const char *RRace::GetStateName(int state) {
  // The names must stand in the order of the RRACE_* values up to RRACE_INACTIVE, the bound of the
  // test below; a new state needs its name here.
  static const char *const NAMES[] = {"Wait for cars",     "Start scene", "Start lights",
                                      "Running",           "Returning",   "Finish flag",
                                      "All cars finished", "Fading out",  "Inactive"};
  return state >= 0 && state <= RRACE_INACTIVE ? NAMES[state] : "<?racestate?>";
}

const char *RRace::GetEventTypeName(int type) {
  static const char *const NAMES[] = {"Qualifying", "Qualifying+Racing", "Racing"};
  return type >= 0 && type <= 2 ? NAMES[type] : "<?eventType?>";
}

int RRace::GetSplitTime() {
  vkError("RRace:GetSplitTime() nyi");
  return 0;
}

float RRace::GetFadeOutValue() const { return fadeOutFader_ ? fadeOutFader_->GetValue() : 0; }

void RRace::Show(int mode) {
  if (mode < 0 || mode > MAX_DISPLAY_MODE) {
    vkWarning("RRace:Show(%d) out of range 0..%d", mode, MAX_DISPLAY_MODE);
    return;
  }
  displayMode_ = mode;
}

void RRace::ShowNext() {
  // The console can reach displayMode_ by its parameter, so it is tested here as well; from 6,
  // with a count of 7, the step leads back to 0.
  if (displayMode_ < 0 || displayMode_ > MAX_DISPLAY_MODE) {
    vkWarning("RRace:Show(%d) out of range 0..%d", displayMode_, MAX_DISPLAY_MODE);
    return;
  }
  displayMode_ = (displayMode_ + 1) % displayModeCount_;
}

bool RRace::IsPointToPointTrack() {
  RTrack *t = World().Track();
  // True only for a track that has time lines and whose finish line isn't number 0; without a
  // track the answer is false.
  return t && t->GetTimeLineCount() > 0 && t->GetFinishLine() != 0;
}

int vkGetTrackRacingClass() {
  RTrack *t = RRace::World().Track();
  // RTrackGetRacingClassName reads 0 as "Circuit", so having no track counts as a circuit.
  return t ? t->racingClass : 0;
}
