/*
 * Drives the car from the console: gear changes, driver aids, lights, visibility, penalties, race
 * flags and resets. The handlers find the local or the focus car through RCTX, and return true
 * even when there is none, so the line still counts as handled. Gear, driver-aid and visibility
 * changes are made while an RStepLock is held, which keeps them between simulation steps.
 * Automatic shifting is a flag of the shared context and not of a car.
 */
#include "engine/scripting/rdrivingcommands.h"

#include "engine/car/rcar.h"
#include "engine/car/rengine.h"
#include "engine/car/rgearbox.h"
#include "engine/core/rcontext.h"
#include "engine/core/rflags.h"
#include "engine/core/rsteplock.h"
#include "engine/scripting/rcommandargs.h"
#include "engine/scripting/rscriptingworld.h"
#include "vendax/core/language.h"

#include <cstring>

namespace {

// Positions in the typed line, counted from 0. "penalty " and "flag " end at 8 and 5, right before
// their argument; 9 is the length of "reset car" without its blank.
constexpr int PENALTY_VALUE = 8, FLAG_NAME = 5, RESET_CAR_DISTANCE = 9;

// A bit of the local car's flags (car null) or of its engine's.
bool SetCarAid(uint32_t carBit, int engineBit, bool on, const char *text) {
  RCar *car = RCTX->GetLocalCar();
  REngine *engine = car ? car->engine : nullptr;
  // The engine is required only when one of its bits is to change, so ABS and ASL can be switched
  // on a car without an engine.
  if (!car || (engineBit && !engine)) {
    vkPrintLanguageText("errors.no_car");
    return true;
  }
  {
    // The inner block releases the lock before the text is printed.
    RStepLock lock;
    if (on) {
      // The bit a caller does not use is 0, and setting or clearing 0 leaves a word unchanged. "tc
      // on" therefore passes through this line without altering the car's flags.
      car->flags |= carBit;
      if (engine) engine->flags |= engineBit;
    } else {
      car->flags &= ~carBit;
      if (engine) engine->flags &= ~engineBit;
    }
  }
  vkPrintLanguageText(text);
  return true;
}

bool SetLights(bool on) {
  RCar *car = RCTX->GetLocalCar();
  if (!car) {
    vkPrintLanguageText("errors.no_car");
    return true;
  }
  // Success prints nothing, unlike the driver aids.
  car->SetLights(on);
  return true;
}

// Null without a car or without a gearbox; both shift commands then do nothing.
RGearBox *LocalGearBox() {
  RCar *car = RCTX->GetLocalCar();
  return car ? car->gearbox : nullptr;
}

} // namespace

void vkPrintLanguageText(const char *key) {
  // The text goes through "%s" so that a percent sign in a translation is printed and not taken as
  // a format.
  if (RCTX->language) RCTX->ConsolePrint("%s", RCTX->language->GetString(key));
}

bool CmdShiftUp(const char *) {
  RGearBox *gearbox = LocalGearBox();
  if (!gearbox) return true;
  const int g = gearbox->curGear;
  if (g > gearbox->gears - 1) return true; // the top gear
  RStepLock lock;
  // Reverse and neutral are stepped by name and not by adding one, which gives the order reverse,
  // neutral, first and then one gear at a time.
  gearbox->SetGear(g == RGearBox::NEUTRAL   ? RGearBox::FIRST
                   : g == RGearBox::REVERSE ? RGearBox::NEUTRAL
                                            : g + 1);
  return true;
}

bool CmdShiftDown(const char *) {
  RGearBox *gearbox = LocalGearBox();
  // A negative gear is left alone, so the lowest case below is reached only from 0 up.
  if (!gearbox || gearbox->curGear < 0) return true;
  const int g = gearbox->curGear;
  RStepLock lock;
  // The way down ends at reverse: shifting down again there sets reverse once more.
  gearbox->SetGear(g <= RGearBox::REVERSE ? RGearBox::REVERSE
                   : g == RGearBox::FIRST ? RGearBox::NEUTRAL
                                          : g - 1);
  return true;
}

bool CmdPenalty(const char *line) {
  RCar *car = RCTX->GetFocusCar();
  if (!car) {
    RCTX->ConsolePrint("No car.\n");
    return true;
  }
  const int n = vkCommandInt(line, PENALTY_VALUE);
  car->AddPenalty(n);
  // The total is read after the penalty was added, so the message shows the new one.
  RCTX->ConsolePrint("Penalty increased with %d to %d.\n", n, car->penalty);
  return true;
}

bool CmdAutomatic(const char *) {
  RCTX->flags |= RMF_AUTO_SHIFT;
  vkPrintLanguageText("gearbox.switch_to_automatic");
  return true;
}

bool CmdManual(const char *) {
  RCTX->flags &= ~uint32_t(RMF_AUTO_SHIFT);
  vkPrintLanguageText("gearbox.switch_to_manual");
  return true;
}

bool CmdAbsOn(const char *) { return SetCarAid(RCAR_ABS, 0, true, "drive_aids.abs_on"); }

bool CmdAbsOff(const char *) { return SetCarAid(RCAR_ABS, 0, false, "drive_aids.abs_off"); }

bool CmdAslOn(const char *) { return SetCarAid(RCAR_ASL, 0, true, "drive_aids.asl_on"); }

bool CmdAslOff(const char *) { return SetCarAid(RCAR_ASL, 0, false, "drive_aids.asl_off"); }

bool CmdTcOn(const char *) {
  return SetCarAid(0, REngine::TRACTION_CONTROL, true, "drive_aids.tc_on");
}

bool CmdTcOff(const char *) {
  return SetCarAid(0, REngine::TRACTION_CONTROL, false, "drive_aids.tc_off");
}

bool CmdLightsOn(const char *) { return SetLights(true); }

bool CmdLightsOff(const char *) { return SetLights(false); }

bool CmdCarHide(const char *) {
  if (RCar *car = RCTX->GetFocusCar()) {
    RStepLock lock;
    car->Hide();
  }
  return true;
}

bool CmdCarShow(const char *) {
  if (RCar *car = RCTX->GetFocusCar()) {
    RStepLock lock;
    car->Show();
  }
  return true;
}

bool CmdFlag(const char *line) {
  const char *name = vkCommandRest(line, FLAG_NAME);
  // A leading "!" asks for the flag to be cleared and is skipped before the comparison: "flag
  // !wrongdir" clears RACEFLAG_WRONG_DIRECTION, "flag wrongdir" sets it.
  const bool clear = *name == '!';
  if (clear) name++;
  int bit = 0;
  if (strcmp(name, "disqualify") == 0)
    bit = RACEFLAG_DISQUALIFIED;
  else if (strcmp(name, "carproblem") == 0)
    bit = RACEFLAG_CAR_PROBLEM;
  else if (strcmp(name, "wrongdir") == 0)
    bit = RACEFLAG_WRONG_DIRECTION;
  RCar *car = RCTX->GetFocusCar();
  if (!car) return true;
  // Zero means that no name matched. The car is tested first, so an unknown name is reported only
  // when a car has the focus.
  if (!bit) {
    RCTX->ConsolePrint("** Flag not recognized (%s)", name);
    return true;
  }
  if (clear)
    car->ClearRaceFlag(bit);
  else
    car->SetRaceFlag(bit);
  return true;
}

bool CmdReset(const char *) {
  vkGetScriptingWorld().ResetRace();
  return true;
}

bool CmdResetCar(const char *line) {
  if (!RCTX->GetLocalCar()) {
    RCTX->ConsolePrint("No local car found.\n");
    return true;
  }
  // A bare "reset car" has 9 characters and sends -1 in place of a distance; a line of 10 or more
  // has its number read as an integer, then passed on as a float.
  const int distance = strlen(line) >= 10 ? vkCommandInt(line, RESET_CAR_DISTANCE) : -1;
  vkGetScriptingWorld().ResetCar(float(distance));
  RCTX->ConsolePrint("Car reset\n");
  return true;
}
