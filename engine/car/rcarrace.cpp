// Race flags and what a disqualification or a car problem does to the car,
// pit stops, penalties, the pace car, the race-state reset, difficulty
// levels, handing the car to the AI and back, and the AI's line learning.
#include "engine/car/rbody.h"
#include "engine/car/rcar.h"

#include "engine/car/rnetcarpredictor.h"
#include "world/nodes/worldbillboardnode.h"
#include "engine/car/rrobotbase.h"
#include "engine/car/rroutebase.h"
#include "engine/car/rsuspension.h"
#include "engine/core/rcontext.h"
#include "engine/core/rtime.h"
#include "vendax/core/language.h"
#include "vendax/core/log.h"
#include "vendax/core/qinfo.h"
#include "vendax/core/qrandom.h"

namespace {

// Turns race events into changes of the car's flags and of who drives it. A new disqualification
// or car problem hands the car to the AI and asks for a pit stop; UpdatePitStop, run while each
// step is prepared, then waits for the pit lane and hides the car once the others are far enough
// away. Switching the AI on or off also rebuilds the roll centres and the grip and torque factors,
// which depend on who drives. Texts come from the language table, or show their key if there is
// none.
const char *LanguageText(const char *key) {
  return RCTX->language ? RCTX->language->GetString(key) : key;
}

} // namespace

void RCar::SetRaceFlag(int bits) {
  const int old = raceFlags;
  raceFlags = old | bits;
  static const struct {
    int bit;
    const char *console, *text;
  } problems[] = {
      {RACEFLAG_DISQUALIFIED, "Car disqualified\n", "racing.disqualified"},
      {RACEFLAG_CAR_PROBLEM, "Raceflag: car problem\n", "racing.safety_error"},
  };
  for (const auto &p : problems) {
    // Acts only on a bit that was not set before, so raising the same flag again does not repeat
    // the messages or the handover.
    if (!(bits & p.bit) || (old & p.bit)) continue;
    RCTX->ConsolePrint("%s", p.console);
    if (RCTX->GetLocalCar() == this) {
      RCTX->SetInfoText(LanguageText(p.text));
      RCTX->ProblemFade();
    }
    EnableAI();
    RequestPitStop();
    // Has to follow EnableAI, which sets speedFactor from the race's AI performance and would
    // overwrite this.
    if (robot) robot->speedFactor = 0.5f;
  }
}

// Goes from requested to in the pit to hidden. It reads trackNode, so PrepareStep calls it after
// finding the node. RCAR_IN_PIT stays set until ResetRaceState clears it.
void RCar::UpdatePitStop() {
  if (flags & RCAR_IN_PIT) {
    if (IsHidden()) return;
    const float d = RCTX->GetDistanceToOtherCars(this, 1);
    RCTX->ConsolePrint("Distance to other cars: %.2f\n", double(d));
    if (d > float(RCTX->rules.pitstopAutohideDistance)) {
      RCTX->ConsolePrint("No cars close; hide.\n");
      Hide();
    }
  } else if (flags & RCAR_PIT_REQUESTED) {
    RTrackLine line;
    if (RCTX->GetTrackLine(trackNode, &line) && (line.flags & RTrackLine::PIT_LANE)) {
      RCTX->ConsolePrint("Pitstop entry.\n");
      // Swaps both bits at once, so the next call takes the branch above.
      flags = (flags & ~RCAR_PIT_REQUESTED) | RCAR_IN_PIT;
    }
  }
}

// Takes the car out of sight and out of collisions; the flag makes a second call do nothing.
void RCar::Hide() {
  if (IsHidden()) return;
  qmsg("RCar:Hide objectID %d; ishidden %d, groupNode %p\n", objectID, 0, (void *)groupNode);
  if (groupNode) {
    groupNode->Hide();
    qmsg("  verify visible %d\n", groupNode->IsVisible() ? 1 : 0);
  }
  if (body) body->collisionsOff = true;
  flags |= RCAR_HIDDEN;
}

// Does not clear RCAR_IN_PIT, so a car still in the pit is hidden again once the others are far
// enough away.
void RCar::Show() {
  if (!IsHidden()) return;
  qmsg("RCar: show; isHidden=%d\n", 1);
  if (groupNode) groupNode->Show();
  if (body) body->collisionsOff = false;
  flags &= ~RCAR_HIDDEN;
}

// Penalties add up. OutRaceResult subtracts the sum from the distance or adds it to the time, so
// its unit depends on the ranking.
void RCar::AddPenalty(int n) {
  penalty += n;
  RCTX->SetInfoText(LanguageText("racing.penalty_given"));
}

RRaceStatusCar *RCar::SetObjectID(int id) {
  objectID = id;
  return RCTX->AddCarToRace(id);
}

void RCar::MakePaceCar() {
  flags |= RCAR_PACECAR | RCAR_PACECAR_LEADING;
  RCTX->SetPaceCar(this);
}

void RCar::ResetRaceState() {
  // A reset clock must not leave the car silent until it reaches the old time.
  if (netState) netState->nextSendTime = 0;
  trackNode = 0;
  airborneTimer.flags &= ~RSimStopwatch::RUNNING;
  offTrackTimer.flags &= ~RSimStopwatch::RUNNING;
  stationaryTimer.flags &= ~RSimStopwatch::RUNNING;
  // Zero tells PrepareStep to take the wheel position from the body's new pose instead of the one
  // from before the reset.
  prevWheelPos = DVector3();
  // RCAR_HIDDEN is not touched, so a hidden car stays hidden until Show.
  flags &= ~(RCAR_PIT_REQUESTED | RCAR_IN_PIT);
  carAhead = carFollowing = nullptr;
  trackCell = nullptr;
  if (robot) robot->Reset();
  if (route) route->Reset();
}

void RCar::ApplyLevel() {
  QInfo *info = RCTX->info;
  level = IsAI() || !info ? 0 : info->GetInt("race.level", 0);
  if (level < 0 || level > 2) {
    qerr("RCar:ApplyLevel: level %d is undefined! (race.level in velkor.ini)", level);
    level = 0;
  }
  if (IsAI()) {
    gripFactor = gripFactorAI;
    SetMaxTorqueFactor(1);
    return;
  }
  const RLevelValues &levels = RCTX->levels;
  // A level that was not made borrows the values of level 0, while the level member keeps the
  // chosen number.
  const RLevelValues::Level &entry =
      level < levels.count && levels.level[level].made ? levels.level[level] : levels.level[0];
  float grip = info ? info->GetFloat("dbg_car.grip", 0) : 0;
  // A debug value counts only if above zero. A player factor of 0.9 with a level grip of 1.1 gives
  // 0.99.
  if (!(grip > 0)) grip = entry.grip;
  gripFactor = gripFactorPlayer * grip;
  float torque = info ? info->GetFloat("dbg_car.torque", 0) : 0;
  if (!(torque > 0)) torque = entry.torque;
  SetMaxTorqueFactor(torque);
}

// On an AI car the value is only stored; it takes effect when DisableAI applies the level again.
void RCar::SetGripFactorPlayer(float g) {
  gripFactorPlayer = g;
  ApplyLevel();
}

void RCar::EnableAI() {
  // Set first, because PlaceRollCentres and ApplyLevel both ask IsAI.
  flags |= RCAR_AI;
  if (robot && index >= 0 && index < RRaceValues::MAX_CARS)
    robot->speedFactor = RCTX->race.aiPerformance[index];
  PlaceRollCentres();
  ApplyLevel();
}

void RCar::DisableAI() {
  flags &= ~RCAR_AI;
  PlaceRollCentres();
  ApplyLevel();
}

void RCar::PlaceRollCentres() {
  for (int i = 0; i < wheelCount; i++) {
    RSuspension *s = susp[i];
    // Starts from the loaded position each time, so repeated switching does not add up.
    DVector3 p = s->rollCentreLoaded - cgShift;
    p.y += s->rollCentreOffset;
    // An AI car's roll centres lie rcFactorAI of the way up to its centre of gravity.
    if (IsAI()) p.y = cg.y + (p.y - cg.y) * (1 - rcFactorAI);
    s->rollCentre = p;
  }
}

// The mean without the per-suspension offset and the AI shift; 0 for a car without wheels.
float RCar::GetBaseRollCentreHeight() const {
  float sum = 0;
  for (int i = 0; i < wheelCount; i++) sum += susp[i]->rollCentreLoaded.y - cgShift.y;
  return wheelCount > 0 ? sum / float(wheelCount) : 0;
}

void RCar::AIStartLearning() {
  if (robot && robot->learning) {
    RCTX->ConsolePrint("AI: is already learning");
  } else if (RCTX->GetTrackLineCount() > 0) {
    RCTX->ConsolePrint("AI: started learning");
    if (robot) robot->SetLearning(true);
  } else {
    RCTX->ConsolePrint("%s", LanguageText("ai.learn_fail"));
  }
}

void RCar::AIStopLearning() {
  if (robot && robot->learning) {
    RCTX->ConsolePrint("AI: stopped learning");
    robot->SetLearning(false);
  } else {
    RCTX->ConsolePrint("AI: learning is already off");
  }
}

// Switching off works without track lines; switching on needs them.
void RCar::AIToggleLearning() {
  if (robot && robot->learning) {
    RCTX->ConsolePrint("%s", LanguageText("ai.learn_off"));
    robot->SetLearning(false);
  } else if (RCTX->GetTrackLineCount() > 0) {
    RCTX->ConsolePrint("%s", LanguageText("ai.learn_on"));
    if (robot) robot->SetLearning(true);
  } else {
    RCTX->ConsolePrint("%s", LanguageText("ai.learn_fail"));
  }
}

void RCar::AIStoreLastLap() {
  RCTX->ConsolePrint("AI: Storing last lap as racing line");
  if (!robot || !robot->StoreLastLap())
    RCTX->ConsolePrint("AI: line not saved; no useful information (yet?)");
}

void RCar::AIStoreRaceLine() {
  RCTX->ConsolePrint("AI: Storing current race line");
  if (robot) robot->SaveLines();
}

void RCar::PlayImpactSound() {
  static int lastPlay = 0; // one for all cars
  const int t = RSimNow();
  // At most one sound per 500 ms for all cars together. A clock that has gone back also lets one
  // through, or the cars would be silent until it caught up.
  if (t < lastPlay || t > lastPlay + 500) {
    lastPlay = t;
    RCTX->PlayHeavyImpact(QRandom() % 4, this);
  }
}
