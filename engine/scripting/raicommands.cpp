/*
 * Carries out the console's AI and traffic commands on cars that it finds through RCTX. A handler
 * with arguments gets the whole command line and reads them at a fixed offset, the length of the
 * command's own words and the blank after them, so the offsets must change with the wording. Each
 * handler returns true, also when there is no car, robot or track to work on. The two that set a
 * route or warp a car hold RStepLock from after their checks until they return.
 */
#include "engine/scripting/raicommands.h"

#include "engine/car/rcar.h"
#include "engine/core/rcontext.h"
#include "engine/core/rsteplock.h"
#include "engine/scripting/rcommandargs.h"
#include "engine/scripting/rdrivingcommands.h"
#include "engine/track/rbestline.h"
#include "engine/track/race/rrace.h"
#include "engine/track/race/rracehost.h"
#include "engine/track/ai/rrobot.h"
#include "engine/track/ai/rroute.h"
#include "engine/track/rsplinerep.h"
#include "engine/track/rtrack.h"
#include "engine/track/rtrafficgrid.h"
#include "vendax/core/language.h"
#include "vendax/core/qsplit.h"

namespace {

// The car's AI driver, when it is ours (every engine car's is).
RRobot *Robot(RCar *car) { return car ? dynamic_cast<RRobot *>(car->robot) : nullptr; }

// Can be null, so both callers test it before they use the track.
RTrack *Track() { return RRace::World().Track(); }

// The words after the keyword: exactly car index and waypoint index, else
// the alert; false then.
bool TwoWords(const QSplit &words) {
  if (words.GetCount() == 2) return true;
  RCTX->ConsoleAlert("%d arguments found - need 2 (car and waypoint index)", words.GetCount());
  return false;
}

// Finds the car by its objectID, not by its index in the context, and stops at the first match;
// empty slots are passed over. A found car without an RRobot keeps its state and raises no alert:
// the alert is for an ID that no car has.
bool SetTrafficState(const char *line, int pos, int32_t state) {
  const int id = vkCommandInt(line, pos);
  for (int i = 0; i < RCTX->GetCarCount(); i++) {
    RCar *car = RCTX->GetCar(i);
    if (!car || car->objectID != id) continue;
    if (RRobot *robot = Robot(car)) robot->SetState(state);
    return true;
  }
  RCTX->ConsoleAlert("Traffic car #%d not found", id);
  return true;
}

// The local car to the AI and back.
bool SwitchAI(bool on) {
  RCar *car = RCTX->GetLocalCar();
  if (!car) {
    vkPrintLanguageText("errors.no_car");
    return true;
  }
  if (on)
    car->EnableAI();
  else
    car->DisableAI();
  vkPrintLanguageText(on ? "ai.enable" : "ai.disable");
  return true;
}

} // namespace

bool CmdAIOn(const char *) { return SwitchAI(true); }

bool CmdAIOff(const char *) { return SwitchAI(false); }

bool CmdAILearnOn(const char *) {
  if (RCar *car = RCTX->GetFocusCar()) car->AIStartLearning();
  return true;
}

bool CmdAILearnOff(const char *) {
  if (RCar *car = RCTX->GetFocusCar()) car->AIStopLearning();
  return true;
}

bool CmdAISave(const char *) {
  if (RCar *car = RCTX->GetFocusCar()) car->AIStoreRaceLine();
  return true;
}

bool CmdAIReset(const char *) {
  RRobot *robot = Robot(RCTX->GetFocusCar());
  if (!robot) return true;
  RCTX->ConsolePrint("AI velocities reset.\n");
  robot->GetAILines()->ResetVelocities();
  return true;
}

bool CmdAIScale(const char *line) {
  RRobot *robot = Robot(RCTX->GetFocusCar());
  if (!robot) return true;
  // In "ai scale 1.1" the number starts at offset 9. Without a number vkCommandFloat gives 0, and
  // 0 is then the factor.
  const float factor = vkCommandFloat(line, 9);
  RCTX->ConsolePrint("AI velocities scaled by %.2f.\n", double(factor));
  robot->GetAILines()->ScaleVelocities(factor);
  return true;
}

// Works on the local car, where the reset and scale commands take the focus car, and does nothing
// unless the track has a spline representation.
bool CmdAISmooth(const char *line) {
  RRobot *robot = Robot(RCTX->GetLocalCar());
  RTrack *track = Track();
  if (!robot || !track || !track->GetSplineRep()) return true;
  robot->GetAILines()->SmoothStartFinish(vkCommandInt(line, 10));
  // The best line shows the lines as they were: built again on its next paint.
  if (RBestLine *best = track->GetBestLine()) best->Free();
  return true;
}

bool CmdAIPerformance(const char *line) {
  if (RRobot *robot = Robot(RCTX->GetFocusCar())) robot->speedFactor = vkCommandFloat(line, 15);
  return true;
}

bool CmdAIUOffset(const char *line) {
  if (RRobot *robot = Robot(RCTX->GetFocusCar())) robot->uOffset = vkCommandFloat(line, 11);
  return true;
}

bool CmdRouteGoto(const char *line) {
  QSplit words(vkCommandRest(line, 11));
  if (!TwoWords(words)) return true;
  // "route goto 3 12" gives index 3 and waypoint 12. With 4 cars the indexes 0 to 3 pass the check
  // below.
  const int index = words.GetInt(0), waypoint = words.GetInt(1);
  const int count = RCTX->GetCarCount();
  if (index < 0 || index >= count) {
    RCTX->ConsoleAlert("Invalid carindex %d Min:0 Max:%d.", index, count);
    return true;
  }
  RCar *car = RCTX->GetCar(index);
  // A traffic car's step walks its route: not while the list is remade.
  RStepLock lock;
  if (auto *route = car ? dynamic_cast<RRoute *>(car->route) : nullptr) route->SetRoute(waypoint);
  return true;
}

bool CmdCarWarp(const char *line) {
  QSplit words(vkCommandRest(line, 9));
  if (!TwoWords(words)) return true;
  RTrack *track = Track();
  RTrafficGrid *grid = track ? track->GetTrafficGrid() : nullptr;
  if (!grid) return true;
  RStepLock lock;
  grid->WarpCarToWayPoint(words.GetInt(0), words.GetInt(1));
  return true;
}

bool CmdTrafficStop(const char *line) { return SetTrafficState(line, 13, RRobot::STOP); }

// "traffic start " is one character longer than "traffic stop ", hence 14 against 13.
bool CmdTrafficStart(const char *line) { return SetTrafficState(line, 14, RRobot::DRIVING); }
