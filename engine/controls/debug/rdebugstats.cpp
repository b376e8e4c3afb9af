/*
 * Paints debugging statistics as lines of text for the focus car and handles the keys that choose
 * them. One file-wide state holds page, sub-page, flags, font and host. Painters pass x and y by
 * reference, and a printed line moves y down for the next. Printed text is also recorded in a
 * table that callers can read back, which works without a font. Data from other parts of the
 * program comes through a replaceable host, with a fallback object when none is set. Painting
 * initialises on demand, so the first paint after an exit loads the font again.
 */
#include "engine/controls/debug/rdebugstats.h"

#include "engine/car/rcar.h"
#include "engine/car/rengine.h"
#include "engine/car/rgearbox.h"
#include "engine/car/rsteer.h"
#include "engine/car/rwing.h"
#include "engine/car/rwipers.h"
#include "engine/car/rdriveline.h"
#include "engine/controls/devices/qsafety.h"
#include "engine/controls/devices/rcontrol.h"
#include "engine/controls/devices/rcontroller.h"
#include "engine/controls/devices/rcontrollerengine.h"
#include "engine/controls/devices/rcontrolnames.h"
#include "engine/controls/devices/rinputcontrollers.h"
#include "engine/controls/devices/rjoystickcontroller.h"
#include "vendax/app/qpmd.h"
#include "engine/car/rcamera.h"
#include "vendax/app/qdxjoy.h"
#include "engine/core/rcontext.h"
#include "engine/core/rflags.h"
#include "engine/core/rtime.h"
#include "engine/core/vkscreen.h"
#include "engine/car/rbody.h"
#include "engine/track/replay/rghost.h"
#include "engine/track/race/rglobalinfo.h"
#include "engine/track/race/rrace.h"
#include "engine/track/replay/rreplay.h"
#include "kzm/camera/dcamera.h"
#include "kzm/gl/dfps.h"
#include "kzm/display/dnvidia.h"
#include "kzm/gl/dtexfont.h"
#include "kzm/math/dvector3.h"
#include "kzm/render/dworld.h"
#include "platform/gl/pgl.h"
#include "vaska/params/psystem.h"
#include "vendax/app/qapp.h"
#include "vendax/app/qcanvas.h"
#include "vendax/app/qdraw.h"
#include "vendax/app/qevent.h"
#include "vendax/core/qcolor.h"
#include "vendax/core/qinfo.h"
#include "vendax/core/qstring.h"
#include "vendax/core/qthread.h"
#include "kzm/math/worldwind.h"
#include "vaska/toolkit/pdraftzone.h"
#include "world/renderer/worldautoexposure.h"
#include "world/renderer/worldrenderer.h"
#include "world/scene/worlddetailcontroller.h"
#include "world/scene/worldenvironment.h"
#include "world/scene/worldscene.h"

#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstring>

namespace {

constexpr float STATS_TWO_PI = 6.2831853f;
// Heights before scaling; RDebugNextLine applies the stats.scale setting and the window's scale to
// them.
constexpr float STATS_LINE = 15, STATS_TITLE_LINE = 25;

struct PageInfo {
  const char *name;
  int subPages;
};
// Indexed by page number, so the order has to match the switch in RDebugPaintStats. Page 0 is
// nameless and shows no more than the banner and the flag lines. A sub-page count must be at least
// 1, since RDebugSelectStatsPage divides by it.
const PageInfo STATS_PAGES[RDEBUG_STATS_PAGES] = {
    {"", 1},          {"Tires", 2},     {"Timing/aero", 1}, {"Surface", 1},
    {"Controls", 1},  {"Network", 2},   {"Profile", 2},     {"Suspension", 1},
    {"Driveline", 2}, {"Telemetry", 3}, {"System", 1},
};

// What the module remembers between frames. RDebugStatsExit drops only the font and the
// initialised mark; page, flags, system and host survive it.
struct StatsState {
  int page = 0, subPage = 0, flags = 0;
  // Borrowed and read again at paint time, so the node must outlive its stay here or be replaced
  // through RDebugSetStatsSystem.
  PSystem *system = nullptr;
  // Kept apart from the node so that the title can show a name for which no node was found.
  qstring systemName;
  DTexFont *font = nullptr;
  // Read together with the font. While it is 0, printed lines do not move y.
  float lineScale = 0;
  bool initialised = false;
  bool replayMode = false;
  RDebugStatsHost *host = nullptr; // not owned
  // Only the first lineCount entries belong to the current paint; older text may remain behind
  // them.
  RDebugStatsLine lines[RDEBUG_STATS_LINES];
  int lineCount = 0;
};
StatsState stats;
RNoDebugStatsHost noHost;

// Spares the painters a null check. The host is looked up at each call, so a replacement takes
// effect at once.
RDebugStatsHost &Host() { return stats.host ? *stats.host : noHost; }

// The result is a valid index into STATS_PAGES: -3 becomes 0, and a number past the end becomes
// the last page.
int ClampPage(int page) {
  return page < 0 ? 0 : page >= RDEBUG_STATS_PAGES ? RDEBUG_STATS_PAGES - 1 : page;
}

void Record(const char *text, float x, float y) {
  // A full table drops further records silently, while drawing goes on.
  if (stats.lineCount >= RDEBUG_STATS_LINES) return;
  RDebugStatsLine &l = stats.lines[stats.lineCount++];
  l.x = x, l.y = y;
  // Kept cut to the table's width; the drawn line is whole.
  size_t n = strlen(text);
  // Leaves one byte for the terminator: a text that is as long as the buffer already loses its
  // last character.
  if (n >= sizeof l.text) n = sizeof l.text - 1;
  memcpy(l.text, text, n);
  l.text[n] = 0;
}

// One line of the normal height, formatted into a 1024-byte buffer (a
// longer text is cut).
void PrintLine(float &x, float &y, const char *format, ...) __attribute__((format(printf, 3, 4)));
void PrintLine(float &x, float &y, const char *format, ...) {
  char line[1024];
  va_list args;
  va_start(args, format);
  vsnprintf(line, sizeof line, format, args);
  va_end(args);
  // The finished text is handed on as plain data, so percent signs in it are not read as formats
  // again.
  RDebugPrint(line, STATS_LINE, x, y);
}

// Null before the application or its shell exists; callers have to cope with that.
QCanvas *StatsCanvas() { return app && app->GetShell() ? app->GetShell()->GetCanvas() : nullptr; }

RCar *FocusCar() { return RCTX->GetFocusCar(); }

// Null without a scene, and also when the scene's renderer is of another class.
WorldRenderer *StatsRenderer() {
  return RCTX->scene ? dynamic_cast<WorldRenderer *>(RCTX->scene->GetRenderer()) : nullptr;
}

const char *CamModeName(int mode) {
  switch (mode) {
    case 0:
      return "Car";
    case 1:
      return "Track";
    case 2:
      return "Heli";
    case 3:
      return "Disco";
    default:
      return "??";
  }
}

// Forces are negated for display: a wing force with y at -1200 reads as a downforce of 1200.000.
// Empty slots are skipped, but the labels keep the slot number, so Wing2 may follow Wing0.
void PaintWings(RCar *car, float &x, float &y) {
  for (int i = 0; i < car->wingCount; i++) {
    if (!car->wing[i]) continue;
    char label[64];
    snprintf(label, sizeof label, "Wing%d downforce", i);
    RDebugPrintFloat(label, -car->wing[i]->force.y, x, y);
    snprintf(label, sizeof label, "Wing%d drag", i);
    RDebugPrintFloat(label, -car->wing[i]->force.z, x, y);
  }
}

// The session's time and limit as the race mirrors them.
void PaintSessionTime(float &x, float &y) {
  char v[128];
  snprintf(v, sizeof v, "%d out of %d", int(RCTX->race.sessionTime),
           int(RCTX->race.sessionMaxTime));
  RDebugPrintString("Session elapsed time", v, x, y);
}

void PrintColor(const char *label, const float *c, float &x, float &y) {
  PrintLine(x, y, "%s: %.04f %.04f %.04f", label, double(c[0]), double(c[1]), double(c[2]));
}

// The sun, the atmosphere and the wind.
void PaintSky(float &x, float &y) {
  RDebugSunInfo sun;
  // These rows appear only when the host reports that it filled the record in.
  if (Host().Sun(&sun)) {
    RDebugPrintString("Daytime", sun.time, x, y);
    PrintColor("Sun position", sun.direction, x, y);
    PrintColor("Sun ambient (klux)", sun.ambient, x, y);
    PrintColor("Sun diffuse (klux)", sun.diffuse, x, y);
    PrintColor("Sun specular (klux)", sun.specular, x, y);
  }
  const WorldEnvironment *env = RCTX->scene ? RCTX->scene->GetEnvironment() : nullptr;
  // Without an environment all the remaining rows are left out, the wind included.
  if (!env) return;
  RDebugPrintFloat("Sun intensity", env->sunIntensity, x, y);
  // The probe reads the pixel under the mouse while someone asks for it.
  WorldAutoExposure *exposure = StatsRenderer() ? StatsRenderer()->GetAutoExposure() : nullptr;
  static const float NO_PROBE[4] = {0, 0, 0, 0};
  const float probeLuminance = exposure ? exposure->GetProbeLuminance() : 0.0f;
  // Without an auto exposure the two mouse rows still print, as zeros, so the rows below them keep
  // their places.
  PrintColor("RGB at mouse (klux)", exposure ? exposure->GetProbeColor() : NO_PROBE, x, y);
  RDebugPrintFloat("Luminance at mouse (klux)", probeLuminance, x, y);
  RDebugPrintFloat("Scene luminance (klux)", env->measuredLuminance, x, y);
  RDebugPrintFloat("Exposure", env->exposure, x, y);
  RDebugPrintFloat("Exposure factor", env->exposureFactor, x, y);
  RDebugPrintFloat("Rayleigh", env->rayleigh, x, y);
  RDebugPrintFloat("Mie", env->mie, x, y);
  RDebugPrintFloat("Sunny", env->sunny, x, y);
  RDebugPrintFloat("Night amount", env->night, x, y);
  if (const WorldWind *wind = env->wind)
    PrintLine(x, y, "%s: CurPwr %.03f PwrChgT %.03f", "Wind", double(wind->GetCurrentPower()),
              double(wind->GetPowerChangeRate()));
  else
    RDebugPrintString("Wind", "NONE", x, y);
}

void PaintReplay(float &x, float &y) {
  const RReplay *replay = Host().Replay();
  // Offsets are measured from the buffer's start, so without a buffer there is nothing to show.
  if (!replay || !replay->GetBuffer()) return;
  const uint8_t *first = replay->GetFirstFrame();
  // Pointer difference from the start of the buffer, hence a byte offset. With no first frame
  // recorded the rows that depend on one print 0.
  RDebugPrintInt("Replay first offset", first ? int(first - replay->GetBuffer()) : 0, x, y);
  RDebugPrintInt("Replay current offset", replay->GetWriteOffset(), x, y);
  RDebugPrintInt("Replay memory usage (Kb)", replay->GetReplaySize() / 1024, x, y);
  RDebugPrintInt("Replay first frame time", first ? replay->GetFrameTime(first) : 0, x, y);
  // Frame times are in milliseconds: a first frame at 2000 and a last at 14500 give 12.500.
  RDebugPrintFloat("Replay total time (s)",
                   first ? float(replay->GetLastFrameTime() - replay->GetFirstFrameTime()) / 1000.0f
                         : 0.0f,
                   x, y);
}

// The car ahead of or behind the focus car, and its slipstream at the focus
// car's body.
void PaintNeighbour(const char *label, RRace *race, RCar *car, RCar *other, float &x, float &y) {
  // Both branches print one row and the draft row follows either way, so a missing neighbour does
  // not shift the lines below.
  if (!other) {
    RDebugPrintString(label, "-", x, y);
  } else {
    PrintLine(x, y, "%s: %s, %.2f m", label,
              other->carName.GetCString() ? other->carName.GetCString() : "",
              double(race->GetTrackDistance(car, other)));
  }
  // The zone belongs to the other car's body and is sampled at this car's body position. A missing
  // car, body or zone shows as a factor of 0.
  const PDraftZone *zone = other && other->body ? other->body->draftZone : nullptr;
  RDebugPrintFloat("Draft influence at center",
                   zone && car->body ? zone->GetFactor(car->body->position) : 0.0f, x, y);
}

// The race's rows: session, places, the cars around, the timelines.
void PaintRace(RCar *car, RRace *race, const RRaceStatusCar *slot, float &x, float &y) {
  char v[256];
  RDebugPrintString("Event type", RRace::GetEventTypeName(race->GetEventType()), x, y);
  RDebugPrintString("Session type", RRace::GetSessionTypeName(race->GetSessionType()), x, y);
  RDebugPrintString("Session state", RRace::GetStateName(race->GetState()), x, y);
  PaintSessionTime(x, y);
  char label[64];
  snprintf(label, sizeof label, "Lap (of %d)", race->GetLaps());
  // Laps are counted from 0, so lap index 0 is displayed as 1.
  RDebugPrintInt(label, race->GetCurrentLap(car) + 1, x, y);
  // The smaller of the scene's car count and the race's slots, because the same index goes to both
  // the scene and the race's order.
  const int cars = RCTX->GetCarCount() < RRace::MAX_CARS ? RCTX->GetCarCount() : RRace::MAX_CARS;
  // The places by distance: the car in place i, its distance, and the lap
  // of the scene's car i.
  const int *order = race->GetDistanceOrder();
  for (int i = 0; i < cars; i++) {
    RCar *c = RCTX->GetCar(i);
    if (!c) continue;
    const int placed = order[i];
    // A place that holds no valid car index shows distance 0 instead of reading an entry outside
    // the race's table.
    const float distance =
        placed >= 0 && placed < RRace::MAX_CARS ? race->GetEntry(placed).distance : 0.0f;
    snprintf(label, sizeof label, "Pos %d", i);
    snprintf(v, sizeof v, "car %d, distance %.1f, lap %d", placed, double(distance),
             race->GetCurrentLap(c));
    RDebugPrintString(label, v, x, y);
  }
  for (int i = 0; i < cars; i++) {
    RCar *c = RCTX->GetCar(i);
    if (!c) continue;
    qstring problem;
    c->GetProblemText(problem);
    snprintf(label, sizeof label, "Car%d info", i);
    snprintf(v, sizeof v, "%s, raceFlags '%s'", c->GetShortName() ? c->GetShortName() : "",
             problem.GetCString() ? problem.GetCString() : "");
    RDebugPrintString(label, v, x, y);
  }
  PaintWings(car, x, y);
  PaintNeighbour("Car in front", race, car, race->GetCarAhead(car), x, y);
  PaintNeighbour("Car in rear", race, car, race->GetCarFollowing(car), x, y);
  const RRaceStatus *status = race->GetRaceStatus();
  const int timeLines = status ? status->GetTimeLineCount() : 0;
  RDebugPrintInt("Timelines", timeLines, x, y);
  const int lap = slot ? int(slot->lap) : -1;
  // The lap indexes the slot's time table below, so a car without a slot or with a lap outside the
  // table ends the page here.
  if (!slot || lap < 0 || lap >= RRaceStatusCar::MAX_LAPS) return;
  // Bounded by the track's timelines and by the width of the table, whichever is smaller.
  for (int j = 0; j < timeLines && j < RRaceStatusCar::MAX_TIMELINES; j++) {
    snprintf(label, sizeof label, "time at timeline%d", j);
    RDebugPrintInt(label, slot->times[lap][j], x, y);
  }
}

void PaintTimingAero(RCar *car, float &x, float &y) {
  RTime *time = RCTX->time;
  RDebugPrintInt("Real time (s)", time ? time->GetRealTime() / 1000 : 0, x, y);
  RDebugPrintInt("Simulated time (s)", time ? time->GetSimTime() / 1000 : 0, x, y);
  PaintSky(x, y);
  // Metres per second to km/h: 10 m/s shows as 36.000.
  RDebugPrintFloat("Vel (km/h)", car->GetVelocity().Length() * 3.6f, x, y);
  const int lap = RCTX->GetCurrentLap(car);
  RDebugPrintInt("Lap (car0)", lap, x, y);
  int statusLap = -1, nextTimeLine = 0;
  RCTX->GetTimeLineState(car, &statusLap, &nextTimeLine);
  RDebugPrintInt("Timeline index", nextTimeLine, x, y);
  RRace *race = RRace::GetCurrent();
  const RRaceStatus *status = race ? race->GetRaceStatus() : nullptr;
  const RRaceStatusCar *slot = status ? status->FindCar(car) : nullptr;
  // The lap is used as an index, so one outside the stored range drops both section rows.
  if (slot && lap >= 0 && lap < RRaceStatusCar::MAX_LAPS) {
    RDebugPrintInt("1st section time", slot->times[lap][0], x, y);
    RDebugPrintInt("2nd section time", slot->times[lap][1], x, y);
  }
  RDebugPrintString("Cam mode", CamModeName(RCTX->GetCamMode()), x, y);
  // An empty optional leaves the row out, which keeps "no camera" apart from camera 0.
  if (const std::optional<int> camera = Host().TrackCamera())
    RDebugPrintInt("Current tcam", *camera, x, y);
  if (const std::optional<int> camera = Host().DirectorCamera())
    RDebugPrintInt("Current discocam", *camera, x, y);
  PaintReplay(x, y);
  // PaintRace prints the session time and the wings itself, at its own places among the rows.
  // Returning here keeps them from appearing twice.
  if (race) {
    PaintRace(car, race, slot, x, y);
    return;
  }
  PaintSessionTime(x, y);
  PaintWings(car, x, y);
}

void PaintGhosts(float &x, float &y) {
  RDebugPrintString("Ghost details (if enabled)", "", x, y);
  static const char *const NAMES[3] = {"playback", "record", "bestOfHeat"};
  // The names follow the host's ghost numbers, so the array's order must match what Ghost(i)
  // returns. A ghost the host lacks is skipped without a row.
  for (int i = 0; i < 3; i++) {
    const RGhost *ghost = Host().Ghost(i);
    if (!ghost) continue;
    char label[64];
    snprintf(label, sizeof label, "Ghost %s visible", NAMES[i]);
    RDebugPrintInt(label, ghost->IsEnabled() ? 1 : 0, x, y);
    snprintf(label, sizeof label, "Ghost %s last fetched time", NAMES[i]);
    RDebugPrintInt(label, ghost->GetLastPlayTime(), x, y);
    snprintf(label, sizeof label, "Ghost %s keys", NAMES[i]);
    RDebugPrintInt(label, ghost->GetKeyCount(), x, y);
  }
}

// The data-acquisition board's inputs, or that there is none.
void PaintBoard(float &x, float &y) {
  QPMD *board = Host().Board();
  // A missing board and a disabled one look the same: a single row with 0.
  if (!board || !board->IsEnabled()) {
    RDebugPrintInt("PMD enabled", 0, x, y);
    return;
  }
  char v[256];
  int n = 0;
  // snprintf returns the length it wanted, so n can pass the buffer's size. The loop's test stops
  // before the remaining size would wrap around as an unsigned number. States 1, 0, 1 come out as
  // "1/0/1".
  for (int i = 0; i < QPMD::DIGITAL_INPUTS && n >= 0 && n < int(sizeof v); i++)
    n += snprintf(v + n, sizeof v - size_t(n), i ? "/%d" : "%d", board->GetDigitalState(i));
  RDebugPrintString("PMD digital inputs", v, x, y);
  snprintf(v, sizeof v, "%05d/%05d/%05d/%05d", board->GetAnalogState(0), board->GetAnalogState(1),
           board->GetAnalogState(2), board->GetAnalogState(3));
  RDebugPrintString("PMD analog inputs", v, x, y);
  snprintf(v, sizeof v, "%04d/%04d/%04d/%04d", board->GetRawAnalogState(0),
           board->GetRawAnalogState(1), board->GetRawAnalogState(2), board->GetRawAnalogState(3));
  RDebugPrintString("PMD raw analog inputs", v, x, y);
}

void PaintControls(RCar *car, float &x, float &y) {
  char v[1024];
  RDebugPrintString("Car name", car->GetShortName() ? car->GetShortName() : "", x, y);
  RControllerEngine *engine = Host().ControllerEngine();
  // Without a controller engine the value held in the context is shown.
  const int safety = engine ? engine->GetSafety() : RCTX->controls.safety;
  qstring text;
  QSafety::GetText(safety, text);
  // One line: the status text's line breaks become separators.
  std::string joined;
  // A line break at the very end adds no separator: "A\nB\n" becomes "A, B".
  for (const char *p = text.GetCString() ? text.GetCString() : ""; *p; p++) {
    if (*p == '\n') {
      if (p[1]) joined += ", ";
    } else {
      joined += *p;
    }
  }
  snprintf(v, sizeof v, "%s (%d)", joined.c_str(), safety);
  RDebugPrintString("Safety", v, x, y);
  if (engine) {
    for (int i = 0; i < engine->GetControllerCount(); i++) {
      RController *c = engine->GetController(i);
      if (!c) continue;
      snprintf(v, sizeof v, "Controller %s: lock %.0f", c->GetName() ? c->GetName() : "",
               double(c->GetLock()));
      RDebugPrint(v, STATS_LINE, x, y);
      // Only joystick controllers carry these four values, and only a device with force feedback
      // gets the extra row.
      const auto *joy = dynamic_cast<const RJoystickController *>(c);
      if (joy && joy->GetDevice() && joy->GetDevice()->HasForceFeedback()) {
        snprintf(v, sizeof v, "Friction %d, stick %d, damping %d, inertia %d", joy->GetFriction(),
                 joy->GetStickFriction(), joy->GetDamping(), joy->GetInertia());
        RDebugPrintString("Controller FF", v, x, y);
      }
    }
    // The slot number doubles as the key for the control's name; slots without a control are
    // skipped.
    for (int slot = 0; slot < RControlValues::SLOTS; slot++) {
      RControl *control = engine->GetControl(slot);
      if (!control) continue;
      RController *owner = control->GetOwner();
      snprintf(v, sizeof v, "Ctl %s (%s): %.2f (raw %.2f)", vkGetControlName(slot),
               owner && owner->GetName() ? owner->GetName() : "", double(control->GetValue()),
               double(control->GetRaw()));
      RDebugPrint(v, STATS_LINE, x, y);
    }
  }
  if (car->engine)
    RDebugPrintFloat("Actual throttle at valve%", car->engine->throttleOut * 100, x, y);
  // The car's inputs are fractions here: 0.5 shows as 50.000.
  RDebugPrintFloat("Actual throttle%", car->controls.throttle * 100, x, y);
  RDebugPrintFloat("Actual brake%", car->controls.brakes * 100, x, y);
  RDebugPrintFloat("Actual horn", car->controls.horn, x, y);
  if (car->steer) {
    // Radians to degrees: an angle of 0.5 shows as 28.65.
    snprintf(v, sizeof v, "%.2f degrees (%.2f lock)", double(car->steer->angle * 57.29578f),
             double(car->steer->lock * 57.29578f));
    RDebugPrintString("Steering wheel angle", v, x, y);
    RDebugPrintFloat("Steering linearity", car->steer->linearity, x, y);
  }
  // Inverted for display: an application of 1 reads as 0 percent and one of 0.25 as 75 percent.
  if (car->driveLine)
    RDebugPrintFloat("Actual clutch%", (1 - car->driveLine->clutchApplication) * 100, x, y);
  // Taken from the context, so the rows work without a race object. The lists differ on purpose of
  // the row: the throttle counts as allowed from the start scene, motion only from the start
  // lights.
  const int s = RCTX->race.state;
  RDebugPrintInt("Throttle allowed",
                 s == RRACE_START_SCENE || s == RRACE_START_LIGHTS || s == RRACE_RUNNING ||
                     s == RRACE_FINISH_FLAG,
                 x, y);
  RDebugPrintInt("Clutch allowed", RCTX->race.IsRacing(), x, y);
  RDebugPrintInt("Shifting allowed", RCTX->race.IsShiftingAllowed(), x, y);
  RDebugPrintInt("Motion allowed",
                 s == RRACE_START_LIGHTS || s == RRACE_RUNNING || s == RRACE_FINISH_FLAG, x, y);
  // A car without an engine counts as having no flags, so the rows below print 0 instead of
  // disappearing.
  const int engineFlags = car->engine ? car->engine->flags : 0;
  RDebugPrintInt("TC enabled", (engineFlags & REngine::TRACTION_CONTROL) ? 1 : 0, x, y);
  RDebugPrintInt("TC active", car->engine && car->engine->tcActive ? 1 : 0, x, y);
  RDebugPrintInt("ABS enabled", car->TestFlags(RCAR_ABS) ? 1 : 0, x, y);
  // Only a hold value of exactly 1 counts as active.
  RDebugPrintInt("ABS active", car->GetBrakeLightHold() == 1 ? 1 : 0, x, y);
  RDebugPrintInt("ASL enabled", car->TestFlags(RCAR_ASL) ? 1 : 0, x, y);
  RDebugPrintInt("ASL active", car->aslBraking ? 1 : 0, x, y);
  RDebugPrintInt("Speedlimiter active", (engineFlags & REngine::SPEED_LIMITER) ? 1 : 0, x, y);
  const int camIndex = Host().CameraIndex();
  // Shown in camera mode 0 alone. The index is range-checked before it reaches the car's camera
  // array, and an empty slot drops the row.
  if (RCTX->GetCamMode() == 0 && camIndex >= 0 && camIndex < RCar::MAX_CAMERAS &&
      car->camera[camIndex]) {
    const DVector3 &o = car->camera[camIndex]->offset;
    PrintLine(x, y, "%s: %.2f %.2f %.2f\n", "Camera offset", double(o.x), double(o.y), double(o.z));
  }
  if (car->steer) RDebugPrintFloat("Steering ratio", car->steer->lockRatio, x, y);
  if (car->wipers) {
    char v[256];
    snprintf(v, sizeof v, "%d (%s)", car->wipers->mode, RWipers::GetModeName(car->wipers->mode));
    RDebugPrintString("Wipers", v, x, y);
  }
  PaintBoard(x, y);
  if (engine)
    for (int i = 0; i < engine->GetControllerCount(); i++) {
      // Second walk over the controllers, which stops at the first monitor controller; later ones
      // are not shown.
      const auto *monitor = dynamic_cast<const RMonitorController *>(engine->GetController(i));
      if (!monitor) continue;
      char v[128];
      snprintf(v, sizeof v, "down %.2f - up %.2f", double(monitor->GetProjectDown()),
               double(monitor->GetProjectUp()));
      RDebugPrintString("Monitor controller", v, x, y);
      break;
    }
}

// What the renderer drew in its last frame, when it keeps count.
void PaintRendererCounts(float &x, float &y) {
  const WorldRenderer *renderer = StatsRenderer();
  const WorldRenderStats *counts = renderer ? renderer->GetStatistics() : nullptr;
  if (!counts) return;
  // Three indices make a triangle, so 3000 indices count as 1000.
  const int triangles = counts->indices / 3;
  const DWorld *world = kzmGetCurrentWorld();
  RDebugPrintInt("Renderer: triangles drawn", triangles, x, y);
  // 250 of 1000 triangles show as 25.000. A missing world or a total of 0 gives 0 instead of a
  // division by zero.
  RDebugPrintFloat("Renderer: % tris visible",
                   world && world->triangleTotal > 0
                       ? float(triangles) * 100.0f / float(world->triangleTotal)
                       : 0.0f,
                   x, y);
  RDebugPrintInt("Renderer OpenGL draw calls", counts->drawCalls, x, y);
  RDebugPrintInt("Renderer blocks drawn", counts->oneBlocks + counts->blendedBlocks, x, y);
  RDebugPrintInt("Renderer blocks: opaque", counts->oneBlocks, x, y);
  RDebugPrintInt("Renderer blocks: transparent", counts->blendedBlocks, x, y);
  // The frame throttler: the scene's detail controller.
  if (const WorldDetailController *detail = RCTX->scene ? RCTX->scene->GetDetail() : nullptr) {
    RDebugPrintInt("Renderer desired FPS", detail->GetDesiredFps(), x, y);
    RDebugPrintFloat("Renderer throttler detail", detail->GetDetail(), x, y);
  }
}

void PaintProfile(float &x, float &y) {
  RDebugStatsHost &h = Host();
  // Comes before the percentages are read, so that they reflect this update.
  h.ProfileUpdate();
  // The controller engine books its time in section 9; the events in 8.
  static const struct {
    const char *label;
    int section;
  } sections[] = {
      {"CPU% physics", 0},
      {"CPU% AI", 12},
      {"CPU% CD:wheels-splines", 1},
      {"CPU% CD:wheels-track", 2},
      {"CPU% CD:car-track", 3},
      {"CPU% CD:car-car", 4},
      {"CPU% CD:car-objects", 5},
      {"CPU% graphics", 6},
      {"CPU% swap", 7},
      {"CPU% controls", 9},
      {"CPU% external hardware", 11},
      {"CPU% events", 8},
      {"CPU% network", 13},
      {"CPU% other", 10},
  };
  for (const auto &s : sections)
    if (const std::optional<float> share = h.ProfilePercentage(s.section))
      RDebugPrintFloat(s.label, *share, x, y);
  RDebugPrintInt("Main thread core", QGetCpuId(), x, y);
  const bool async = h.PhysicsAsync();
  if (!async)
    RDebugPrintString("Physics thread core", "- (same as main thread; physics.async=0)", x, y);
  // The physics thread's clock is compared with the time it is heading for: at 5000 with a target
  // of 5020 the lag row reads 20. Both are in milliseconds.
  if (async && RCTX->time) {
    char v[128];
    // Read once and used for both rows, so the lag agrees with the times printed above it.
    const int sim = RCTX->time->GetSimTime(), target = h.PhysicsTarget();
    snprintf(v, sizeof v, "%d catching up to realtime %d", sim, target);
    RDebugPrintString("Physics thread simtime", v, x, y);
    snprintf(v, sizeof v, "%d", target - sim);
    RDebugPrintString("Physics thread time lag", v, x, y);
  }
  PaintRendererCounts(x, y);
  // The two values exist only inside this block, and count only when the host says it has a range.
  if (float lowest = 0, highest = 0; h.FpsRange(&lowest, &highest)) {
    RDebugPrintFloat("Min FPS", lowest, x, y);
    RDebugPrintFloat("Max FPS", highest, x, y);
  }
  if (RCTX->scene) {
    DVector3 from;
    RCTX->scene->GetCamera()->GetFrom(from);
    PrintLine(x, y, "%s: %.3f %.3f %.3f", "Camera pos", double(from.x), double(from.y),
              double(from.z));
  }
  const char *track = h.TrackName();
  // A null name stands for no track and drops the length and class rows as well.
  if (track) {
    RDebugPrintString("Track", track, x, y);
    RDebugPrintFloat("Track length", RCTX->GetTrackLength(), x, y);
    const int racingClass = RCTX->GetTrackRacingClass();
    PrintLine(x, y, "%s: %d (%s)", "Track racing class", racingClass,
              RTrackGetRacingClassName(racingClass));
  }
}

// The graphics card's counters, or how to get them.
void PaintPerformanceCounters(float &x, float &y) {
  DNVidia *counters = Host().PerformanceCounters();
  // Missing counters and disabled ones both lead to the hint text.
  const bool active = counters && counters->IsEnabled();
  RDebugPrintInt("nVidia PerfSDK active", active ? 1 : 0, x, y);
  if (!active) {
    RDebugPrint("(for nVidia performance counters to work, install PerfSDK)", STATS_LINE, x, y);
    RDebugPrint("(and make sure to turn instrumentation on in the tray)", STATS_LINE, x, y);
    return;
  }
  for (int i = 0; i < counters->GetCounterCount(); i++) {
    const DNVidia::Counter &c = counters->GetCounter(i);
    // A value of 30 over 120 cycles gives 25. A counter with no cycles shows 0 percent instead of
    // dividing by zero.
    const long long percent = c.cycles ? (long long)(c.value * 100 / c.cycles) : 0;
    PrintLine(x, y, "%s: %lld %% (value %lld, cycles %lld)", c.name, percent, (long long)c.value,
              (long long)c.cycles);
  }
}

// Walks a chain linked through next; an empty chain prints nothing. Whatever is not an integer is
// printed as a float.
void PaintValues(PSystemValue *value, float &x, float &y) {
  for (; value; value = value->next) {
    const char *name = value->name.GetCString() ? value->name.GetCString() : "";
    if (value->type == PSystemValue::TYPE_INT)
      RDebugPrintInt(name, value->GetValueInt(), x, y);
    else
      RDebugPrintFloat(name, value->GetValueFloat(), x, y);
  }
}

void PaintSystem(float &x, float &y) {
  // When no node is set, the page consists of its title only.
  if (!stats.system) return;
  RDebugPrintString("Parameters", "", x, y);
  PaintValues(stats.system->GetFirstParameter(), x, y);
  RDebugPrintString("Signals", "", x, y);
  PaintValues(stats.system->GetFirstSignal(), x, y);
}

} // namespace

// Hands back the previous host, so a caller that installs its own for a while can restore it. Null
// selects the fallback. Ownership stays with the caller.
RDebugStatsHost *RDebugStatsSetHost(RDebugStatsHost *host) {
  RDebugStatsHost *old = stats.host;
  stats.host = host;
  return old;
}

RDebugStatsHost &RDebugStatsGetHost() { return Host(); }

// Tells an installed host from the fallback, a difference that RDebugStatsGetHost hides.
bool RDebugStatsHasHost() { return stats.host != nullptr; }

void RDebugStatsInit() {
  if (stats.initialised) return;
  if (!stats.font) {
    // The canvas is selected first, so the font is built with the statistics canvas current.
    if (QCanvas *canvas = StatsCanvas()) canvas->Select();
    stats.font = new DTexFont("data/fonts/din14");
    // Missing settings give a scale of 0, both for the font and for the line advance.
    stats.lineScale = RCTX->info ? RCTX->info->GetFloat("stats.scale", 0.0f) : 0.0f;
    stats.font->SetScale(vkScaleWidth(0.8f * stats.lineScale), vkScaleY(1 * stats.lineScale));
  }
  const int fps = RCTX->info ? RCTX->info->GetInt("stats.fps", 0) : 0;
  const int gear = RCTX->info ? RCTX->info->GetInt("stats.show_gear", 1) : 1;
  // Clears the two bits before setting them from the settings, leaving other bits alone. A choice
  // made through RDebugSetFPS before initialisation is therefore replaced.
  stats.flags = (stats.flags & ~(RDEBUG_STATS_FPS | RDEBUG_STATS_GEAR)) |
                (fps ? RDEBUG_STATS_FPS : 0) | (gear ? RDEBUG_STATS_GEAR : 0);
  stats.initialised = true;
}

// May run without a prior init, as deleting a null font does nothing. The next init reads the flag
// settings anew.
void RDebugStatsExit() {
  delete stats.font;
  stats.font = nullptr;
  stats.initialised = false;
}

int RDebugGetStatsPage() { return stats.page; }
int RDebugGetStatsSubPage() { return stats.subPage; }
int RDebugGetStatsFlags() { return stats.flags; }
const char *RDebugGetStatsPageName(int page) {
  // Page 0 and numbers outside the table yield an empty text, not null.
  return page > 0 && page < RDEBUG_STATS_PAGES ? STATS_PAGES[page].name : "";
}
int RDebugGetStatsSubPageCount(int page) {
  return page >= 0 && page < RDEBUG_STATS_PAGES ? STATS_PAGES[page].subPages : 1;
}
void RDebugSetReplayMode(bool on) { stats.replayMode = on; }

void RDebugSetStatsPage(int page, int subPage) {
  // The page is settled first because the limit for the sub-page depends on it. Page 9 with
  // sub-page 7 ends at sub-page 2, the last of its three.
  stats.page = ClampPage(page);
  const int last = stats.page == 0 ? 0 : STATS_PAGES[stats.page].subPages - 1;
  stats.subPage = subPage < 0 ? 0 : subPage > last ? last : subPage;
}

// Selecting the page already shown steps through its sub-pages: page 9 goes 0, 1, 2 and back to 0.
// Any other choice starts at sub-page 0, and page 0 has nothing to step through.
void RDebugSelectStatsPage(int page) {
  page = ClampPage(page);
  if (stats.page > 0 && stats.page == page) {
    stats.subPage = (stats.subPage + 1) % STATS_PAGES[page].subPages;
  } else {
    stats.page = page;
    stats.subPage = 0;
  }
}

// Returns true when the key was used, so the caller can stop passing it on.
bool RDebugStatsKey(int key) {
  if (key == 0x40049) {
    stats.page = (stats.page + 1) % RDEBUG_STATS_PAGES;
    return true;
  }
  // The difference to the first code is the page, so 0x40035 selects page 5. These ten codes reach
  // pages 0 to 9; page 10 comes through the stepping key above or RDebugSetStatsPage.
  if (key >= 0x40030 && key <= 0x40039) {
    RDebugSelectStatsPage(key - 0x40030);
    return true;
  }
  if (key == 0x40046) {
    stats.flags ^= RDEBUG_STATS_FPS;
    // Reset on switching on only, so that the lowest and highest rates cover the time since the
    // display appeared.
    if (stats.flags & RDEBUG_STATS_FPS) Host().ResetFpsRange();
    return true;
  }
  if (key == 0x40047) {
    stats.flags ^= RDEBUG_STATS_GEAR;
    return true;
  }
  return false;
}

bool RDebugStatsKeyEvent(QEvent *e) {
  // The tests run from left to right: a null event or one of another type returns false before the
  // key is looked at.
  return e && e->type == QEVENT_KEY_PRESS && RDebugStatsKey(e->key);
}

void RDebugSetFPS(bool on) {
  if (on)
    stats.flags |= RDEBUG_STATS_FPS;
  else
    stats.flags &= ~RDEBUG_STATS_FPS;
}
bool RDebugIsFPS() { return (stats.flags & RDEBUG_STATS_FPS) != 0; }

void RDebugSetStatsSystem(PSystem *system, const char *name) {
  stats.system = system;
  stats.systemName = name ? name : "";
}
PSystem *RDebugGetStatsSystem() { return stats.system; }
const char *RDebugGetStatsSystemName() { return stats.systemName.GetCString(); }

int RDebugGetStatsLineCount() { return stats.lineCount; }
// Points into the table itself, which the next paint overwrites; copy the line to keep it longer.
const RDebugStatsLine *RDebugGetStatsLine(int i) {
  return i >= 0 && i < stats.lineCount ? &stats.lines[i] : nullptr;
}

void RDebugPrint(const char *text, float lineHeight, float &x, float &y) {
  if (!text) text = "";
  // Recorded ahead of the font test and at the position before the advance, so the table is filled
  // even when nothing can be drawn.
  Record(text, x, y);
  if (DTexFont *font = stats.font) {
    font->SetColor(QColor(64, 64, 64, 255));
    // A dark copy one unit right and down goes first, and the bright text over it, giving a shadow
    // that stays readable on light scenes.
    font->Paint(text, x + 1, y - 1);
    font->SetColor(QColor(255, 255, 180, 255));
    font->Paint(text, x, y);
  }
  RDebugNextLine(lineHeight, x, y);
}

void RDebugNextLine(float lineHeight, float &, float &y) {
  // Y grows upwards, so the next line lies at a smaller value. Rounding down keeps whole steps: a
  // scaled height of 22.5 moves y by 22.
  y -= std::floor(vkScaleY(lineHeight * stats.lineScale));
}

void RDebugPrintString(const char *label, const char *text, float &x, float &y) {
  // Labels travel as arguments, not as the format, so "CPU% AI" prints as written. A null text
  // prints as empty.
  PrintLine(x, y, "%s: %s", label, text ? text : "");
}

void RDebugPrintInt(const char *label, int value, float &x, float &y) {
  PrintLine(x, y, "%s: %d", label, value);
}

void RDebugPrintFloat(const char *label, float value, float &x, float &y) {
  PrintLine(x, y, "%s: %.3f", label, double(value));
}

void RDebugPrintVector(const char *label, const DVector3 &v, float &x, float &y) {
  PrintLine(x, y, "%s: (%.3f, %.3f, %.3f)", label, double(v.x), double(v.y), double(v.z));
}

void RDebugPrintFloat2(const char *label, float a, float b, float &x, float &y) {
  PrintLine(x, y, "%s: %.3f %.3f", label, double(a), double(b));
}

void RDebugPaintStats() {
  RDebugStatsInit();
  // Emptied before the focus car is looked for: without a car the table reads as empty and does
  // not show the last frame's lines.
  stats.lineCount = 0;
  RCar *car = FocusCar();
  if (!car) return;
  QCanvas *canvas = StatsCanvas();
  // Without a canvas the size is 0; the lines are still recorded, at positions below zero.
  const float windowWidth = canvas ? float(canvas->GetWidth()) : 0;
  const float windowHeight = canvas ? float(canvas->GetHeight()) : 0;
  float x = std::floor(vkScaleWidth(8));
  float y = std::floor(windowHeight - vkScaleY(18));
  if (canvas) canvas->Set2D();
  // Set after Set2D and not restored on return, so these states remain in force for whatever is
  // drawn next.
  glDisable(GL_CULL_FACE);
  glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_REPLACE);
  glDisable(GL_BLEND);

  // One banner at most: replay mode hides the overrun notice, and that in turn hides the pause.
  const char *banner = nullptr;
  if (stats.replayMode)
    banner = "REPLAY";
  else if (RCTX->flags & RMF_FRAME_CUT)
    banner = "** OVERRUN DETECTED **";
  else if (Host().Paused())
    banner = "PAUSED";
  if (banner) {
    // Shares its height with the first line of text, since y is not moved. The 50 units to the
    // left centre it roughly.
    Record(banner, windowWidth / 2 - 50, y);
    if (stats.font) stats.font->Paint(banner, windowWidth / 2 - 50, y);
  }
  if (stats.flags & RDEBUG_STATS_FPS) {
    DFPS *fps = RCTX->scene ? RCTX->scene->GetFPS() : nullptr;
    RDebugPrintFloat("FPS", fps ? fps->GetFPS() : 0.0f, x, y);
  }
  if (stats.flags & RDEBUG_STATS_GEAR) {
    // A car without a gearbox passes -1 as its gear.
    RDebugPrintString("Gear", RGearBox::GetGearName(car->gearbox ? car->gearbox->curGear : -1), x,
                      y);
    RDebugPrintFloat("Velocity km/h", car->GetVelocity().Length() * 3.6f, x, y);
    // Radians per second to turns per minute: 628.32 / 6.2831853 * 60 is about 6000.
    RDebugPrintFloat("Engine RPM", car->engine ? car->engine->rotationV / STATS_TWO_PI * 60 : 0.0f,
                     x, y);
  }
  // A fixed gap between the flag lines and the page, not scaled with the text.
  y -= 10;
  if (stats.page <= 0) return;

  char title[512];
  // The title grows in place, with n as the write position, and a part is added only while n lies
  // inside the buffer. Page 9 with sub-page index 1 reads "9: Telemetry 2/3".
  int n = snprintf(title, sizeof title, "%d: %s", stats.page, STATS_PAGES[stats.page].name);
  if (STATS_PAGES[stats.page].subPages > 1 && n > 0 && n < int(sizeof title))
    n += snprintf(title + n, sizeof title - size_t(n), " %d/%d", stats.subPage + 1,
                  STATS_PAGES[stats.page].subPages);
  if (stats.page == 10 && n > 0 && n < int(sizeof title))
    snprintf(title + n, sizeof title - size_t(n), " '%s'",
             stats.systemName.GetCString() ? stats.systemName.GetCString() : "");
  RDebugPrint(title, STATS_TITLE_LINE, x, y);
  // The stepping key changes the page alone, so the sub-page can lie past the new page's count;
  // the title then stands without content.
  if (stats.subPage >= STATS_PAGES[stats.page].subPages) return;

  // The case numbers are the indices of STATS_PAGES, and the sub-page tests have to agree with the
  // counts given there.
  switch (stats.page) {
    case 1:
      RDebugPaintTires(car, stats.subPage, x, y);
      break;
    case 2:
      PaintTimingAero(car, x, y);
      break;
    case 3:
      RDebugPaintSurface(car, x, y);
      break;
    case 4:
      PaintControls(car, x, y);
      break;
    case 5:
      // Sub-page 0 is left to the host, which receives x and y by the same convention as the
      // painters here.
      if (stats.subPage == 0) Host().PaintNetwork(x, y);
      if (stats.subPage == 1) PaintGhosts(x, y);
      break;
    case 6:
      if (stats.subPage == 0) PaintProfile(x, y);
      if (stats.subPage == 1) PaintPerformanceCounters(x, y);
      break;
    case 7:
      RDebugPaintSuspension(car, x, y);
      break;
    case 8:
      RDebugPaintDriveline(car, stats.subPage, x, y);
      break;
    case 9:
      RDebugPaintTelemetry(car, stats.subPage, x, y);
      break;
    case 10:
      PaintSystem(x, y);
      break;
    default:
      break;
  }
}
