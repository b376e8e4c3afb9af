/*
 * Handles the console commands that change what the driver sees, such as debug drawings, signal
 * graphs, the camera, the pacenote editor and the window. Each handler receives the whole typed
 * line, takes its arguments from a fixed position or through QSplit, and acts on objects reached
 * through RCTX, the scripting hooks, the scripting world or the application. A missing object is
 * tolerated and the line still counts as handled; false comes back only for an unknown word after
 * "hide " or "show ". For a graph, a variable name is first resolved to the address of a live
 * value, and that address is handed to the graph with its unit.
 */
#include "engine/scripting/rdisplaycommands.h"

#include "engine/car/rbody.h"
#include "engine/car/rcar.h"
#include "engine/car/rdriveline.h"
#include "engine/car/rsteer.h"
#include "engine/car/rsuspension.h"
#include "engine/car/rtelemetry.h"
#include "engine/car/rwheel.h"
#include "engine/controls/debug/rdebugstats.h"
#include "engine/controls/devices/rmotioncontrollers.h"
#include "engine/controls/dashboards/rsignalgraph.h"
#include "engine/controls/dashboards/rviews.h"
#include "engine/car/rcamera.h"
#include "engine/core/rcontext.h"
#include "engine/core/rflags.h"
#include "engine/scripting/rcommandargs.h"
#include "engine/scripting/rscriptingworld.h"
#include "vendax/app/qapp.h"
#include "vendax/app/qdraw.h"
#include "vendax/gl/qxwindow.h"
#include "engine/scripting/rconsole.h"
#include "engine/scripting/rscriptinghooks.h"
#include "engine/track/rpacenotes.h"
#include "engine/track/ai/rrobot.h"
#include "engine/track/rtrack.h"
#include "vaska/params/psystem.h"
#include "vendax/core/log.h"
#include "vendax/core/qsplit.h"

#include <cstring>

namespace {

RConsole *Console() { return vkGetConsole(); }

RTrack *Track() {
  RScriptingConsole &h = vkScriptingConsole();
  return h.Track();
}

// Null without a track, so the pacenote edit and exit commands then do nothing.
RPacenotes *Pacenotes() {
  RTrack *track = Track();
  return track ? track->GetPacenotes() : nullptr;
}

// The answer may be null, so callers test it before use.
RSignalGraph *Graph(int i) {
  RScriptingTools &h = vkScriptingTools();
  return h.SignalGraph(i);
}

// What a graph variable points at: a float or an int of the car (or of the
// parts beside it), with its unit.
struct GraphSource {
  // A successful lookup sets exactly one of f and i. CmdGraph tests i first and otherwise passes f
  // on, so a new kind of source must keep the other pointer null.
  const float *f = nullptr;
  const int32_t *i = nullptr;
  const char *unit = "";
};

// One row of the graph variables: its name and where its value lives.
struct GraphVariable {
  const char *name;
  const char *unit;
  // Returns the address of the value inside the given car, or null when the car lacks the part
  // that holds it.
  const float *(*source)(RCar *car);
};

// The count is tested before the array is read, so a car without wheels gives null instead of
// whatever the first slot holds.
RWheel *Wheel0(RCar *car) { return car->wheelCount > 0 ? car->wheel[0] : nullptr; }
RSuspension *Susp0(RCar *car) { return car->wheelCount > 0 ? car->susp[0] : nullptr; }
// The cast gives null both for a car without a robot and for a robot of another class, so the
// "ai.pid_" rows need just one test.
RRobot *Robot(RCar *car) { return dynamic_cast<RRobot *>(car->robot); }

// Builds a lambda that captures nothing, which is what lets it convert to the plain function
// pointer of GraphVariable. The field may be a nested path such as surfaceInfo.normal.x, but it
// must be a float, since its address is returned as const float *.
#define WHEEL0(field)                                                                              \
  [](RCar *c) -> const float * {                                                                   \
    RWheel *w = Wheel0(c);                                                                         \
    return w ? &w->field : nullptr;                                                                \
  }
// The same for the first suspension; both macros are undefined again right after the table that
// uses them.
#define SUSP0(field)                                                                               \
  [](RCar *c) -> const float * {                                                                   \
    RSuspension *s = Susp0(c);                                                                     \
    return s ? &s->field : nullptr;                                                                \
  }

// The names are matched whole and with case, so "Clutch" does not find "clutch". Two rows may read
// the same field: "wheel0.surface.t" and "wheel0.surface.distance" differ only in name and unit. A
// new float needs only a row here, whose lambda must return null when its part is absent.
const GraphVariable GRAPH_VARIABLES[] = {
    {"wheel0.road_noise", "m", WHEEL0(roadNoise)},
    {"wheel0.velocity.y", "m/s", WHEEL0(suspVelocity)},
    {"wheel0.surface.x", "m", WHEEL0(surfaceInfo.normal.x)},
    {"wheel0.surface.y", "m", WHEEL0(surfaceInfo.normal.y)},
    {"wheel0.surface.z", "m", WHEEL0(surfaceInfo.normal.z)},
    {"wheel0.surface.t", "-", WHEEL0(surfaceInfo.t)},
    {"wheel0.surface.u", "-", WHEEL0(surfaceInfo.u)},
    {"wheel0.surface.v", "-", WHEEL0(surfaceInfo.v)},
    {"wheel0.surface.distance", "m", WHEEL0(surfaceInfo.t)},
    {"wheel0.contactwc.x", "m", WHEEL0(contactPointWorld.x)},
    {"wheel0.contactwc.y", "m", WHEEL0(contactPointWorld.y)},
    {"wheel0.contactwc.z", "m", WHEEL0(contactPointWorld.z)},
    {"wheel0.contact.y", "m", WHEEL0(contactPointWorld.y)},
    {"wheel0.load", "N", WHEEL0(load)},
    {"wheel0.noise_unfiltered", "N", WHEEL0(roadNoise)},
    {"wheel0.f_lat", "N", WHEEL0(force.x)},
    {"wheel0.f_lon", "N", WHEEL0(force.z)},
    {"gforce_lat", "m/s^2",
     [](RCar *c) -> const float * { return c->telemetry ? &c->telemetry->acc[0] : nullptr; }},
    {"gforce_vert", "m/s^2",
     [](RCar *c) -> const float * { return c->telemetry ? &c->telemetry->acc[1] : nullptr; }},
    {"gforce_lon", "m/s^2",
     [](RCar *c) -> const float * { return c->telemetry ? &c->telemetry->acc[2] : nullptr; }},
    {"steering.pos", "rad",
     [](RCar *c) -> const float * { return c->steer ? &c->steer->angle : nullptr; }},
    {"car.ai_steer", "ai_steer",
     [](RCar *c) -> const float * { return c->robot ? &c->robot->steering : nullptr; }},
    // Body axes: x across (pitch), y up (yaw), z along (roll).
    {"car.yaw_acc", "rad/s^2",
     [](RCar *c) -> const float * { return c->body ? &c->body->angularAcceleration.y : nullptr; }},
    {"car.pitch_acc", "rad/s^2",
     [](RCar *c) -> const float * { return c->body ? &c->body->angularAcceleration.x : nullptr; }},
    {"car.roll_acc", "rad/s^2",
     [](RCar *c) -> const float * { return c->body ? &c->body->angularAcceleration.z : nullptr; }},
    {"clutch", "0..1",
     [](RCar *c) -> const float * {
       return c->driveLine ? &c->driveLine->clutchApplication : nullptr;
     }},
    {"ai.pid_acc", "-1..1",
     [](RCar *c) -> const float * {
       // The robot's outputs are asked for through the derived class, unlike "car.ai_steer", which
       // reads a member the base pointer already offers.
       RRobot *r = Robot(c);
       return r ? r->GetAccelerateOutput() : nullptr;
     }},
    {"ai.pid_steering", "?deg?",
     [](RCar *c) -> const float * {
       RRobot *r = Robot(c);
       return r ? r->GetSteeringOutput() : nullptr;
     }},
    {"susp0.piston_velocity", "m/s", SUSP0(velocity)},
    {"susp0.damper_force", "N", SUSP0(damperForce)},
    {"susp0.arb_force", "N", SUSP0(arbForce)},
    {"susp0.length", "m", SUSP0(length)},
};

#undef WHEEL0
#undef SUSP0

// The E2M platform's accelerations: x pitch, y yaw, z roll.
struct MotionVariable {
  const char *name, *unit;
  int axis;
};
const MotionVariable MOTION_VARIABLES[] = {
    {"motion.rollacc", "mot_roll_acc", 2},
    {"motion.yawacc", "mot_yaw_acc", 1},
    {"motion.pitchacc", "mot_pitch_acc", 0},
};

// Where the named value lives; false (with the console's message) when
// nothing is found.
bool FindGraphSource(RCar *car, const char *name, GraphSource *out) {
  // The fixed names are tried first, so they hide any parameter signal of the same name.
  for (const GraphVariable &v : GRAPH_VARIABLES)
    if (strcmp(name, v.name) == 0) {
      out->f = v.source(car);
      out->unit = v.unit;
      // A known name whose part is missing ends the search here; it is not looked up again among
      // the motion values or the parameter signals.
      return out->f != nullptr;
    }
  // The surface flags are an integer, so they cannot be a row of the table, whose functions return
  // float addresses.
  if (strcmp(name, "wheel0.surface.flags") == 0) {
    RWheel *w = Wheel0(car);
    out->i = w ? &w->surfaceInfo.flags : nullptr;
    out->unit = "-";
    return out->i != nullptr;
  }
  for (const MotionVariable &v : MOTION_VARIABLES)
    if (strcmp(name, v.name) == 0) {
      RScriptingConsole &h = vkScriptingConsole();
      RMotionE2MController *motion = vkFindMotionE2MController(h.ControllerEngine());
      // The motion names need a motion controller, not a part of the car; without one the search
      // stops instead of falling through to the parameter system.
      if (!motion) {
        if (RConsole *c = Console()) c->Printf("No motion found.\n");
        return false;
      }
      const DVector3 &a = motion->GetAngularAcceleration();
      // Axis 0, 1 and 2 select x, y and z: "motion.yawacc" has axis 1 and so reads a.y.
      out->f = v.axis == 0 ? &a.x : v.axis == 1 ? &a.y : &a.z;
      out->unit = v.unit;
      return true;
    }
  // Any other name: a signal of the parameter system.
  qstring error;
  // Without a parameter root the signal is null and the error text stays empty, so only the
  // "Unknown graph var" line is printed below.
  PSystemSignal *signal =
      RCTX->parameterRoot ? RCTX->parameterRoot->LookupSignal(name, error) : nullptr;
  if (signal && signal->storage) {
    // The storage carries no type of its own, so the signal's type decides whether the address is
    // taken as an integer or as a float.
    if (signal->type == PSystemValue::TYPE_INT)
      out->i = static_cast<const int32_t *>(signal->storage);
    else
      out->f = static_cast<const float *>(signal->storage);
    // The signal's full name stands in for a unit here.
    out->unit = name;
    return true;
  }
  if (RConsole *c = Console()) {
    c->Printf("Unknown graph var '%s' (try 'system export')\n", name);
    // The lookup's own explanation follows only when it left one; the null test comes first
    // because the string may have no buffer.
    if (error.GetCString() && *error.GetCString()) c->Printf("=> %s", error.GetCString());
  }
  return false;
}

// The debug drawings "hide " and "show " switch: a bit of the manager's
// flag word or of one of its two debug switch words.
struct DebugDrawing {
  const char *word;
  // Tells which of the three RCTX words holds the bit. The same bit value can mean different
  // drawings in different words, so the two fields belong together.
  enum { FLAGS, SWITCHES, SWITCHES2 } wordOf;
  uint32_t bit;
};
// Both "hide " and "show " read this table, so one new row serves the two commands.
const DebugDrawing DEBUG_DRAWINGS[] = {
    {"carpoints", DebugDrawing::SWITCHES, RDBG_SHOW_CAR_POINTS},
    {"carbbox", DebugDrawing::SWITCHES, RDBG_SHOW_CAR_BBOX},
    {"lidar", DebugDrawing::SWITCHES2, RDBG2_SHOW_LIDAR},
    {"aero", DebugDrawing::SWITCHES2, RDBG2_SHOW_AERO},
    {"ailines", DebugDrawing::SWITCHES, RDBG_SHOW_AI_LINES},
    {"splines", DebugDrawing::SWITCHES, RDBG_SHOW_SPLINE_TRIS},
    {"timelines", DebugDrawing::SWITCHES, RDBG_SHOW_TIMELINES},
    {"traffic", DebugDrawing::SWITCHES, RDBG_SHOW_TRAFFIC},
    {"names", DebugDrawing::FLAGS, RMF_SHOW_NAMES},
};
// Positions in the typed line where the argument starts, counted from 0 and equal to the length of
// the command with its blank: "show " is 5 characters, "image " 6, "fov " 4 and "camera " 7.
// Renaming a command means changing its number too.
constexpr int DRAWING_WORD = 5, IMAGE_FILE = 6, FOV_VALUE = 4, CAMERA_INDEX = 7, INFO_TEXT = 5;

// False for a word that names no drawing: the line is not understood.
bool SwitchDrawing(const char *line, bool on) {
  const char *word = vkCommandRest(line, DRAWING_WORD);
  for (const DebugDrawing &d : DEBUG_DRAWINGS) {
    if (strcmp(word, d.word) != 0) continue;
    if (d.wordOf == DebugDrawing::FLAGS) {
      if (on)
        RCTX->flags |= d.bit;
      else
        RCTX->flags &= ~d.bit;
    } else {
      // A reference, so that the assignment below changes the context's own word and not a copy.
      // Only the drawing's bit moves: with bit 4, a word of 5 becomes 1 when switched off and 5
      // again when switched on.
      uint32_t &w = d.wordOf == DebugDrawing::SWITCHES ? RCTX->debugSwitches : RCTX->debugSwitches2;
      w = on ? w | d.bit : w & ~d.bit;
    }
    return true;
  }
  return false;
}

// "rpmwarnmatrix" and "rpmwarnmatrix2": gearOffset 0 or 1.
bool RpmWarnMatrix(const char *line, int gearOffset) {
  QSplit words(line);
  // The command itself counts as a word, so three arguments make four.
  if (words.GetCount() < 4) {
    static const char NEEDS[] = "rpmwarningmatrix needs led, gear and rpm arguments";
    if (RConsole *c = Console()) c->Printf("%s\n", NEEDS);
    qwarn("%s", NEEDS);
    // True although nothing was set: the command was recognised and its usage has been reported.
    return true;
  }
  // The table counts gears from 0. "rpmwarnmatrix2 3 1 7500" has offset 1 and sets row 0, led 3,
  // while "rpmwarnmatrix 3 1 7500" sets row 1. Gear 0 with offset 1 becomes -1 and is ignored
  // below.
  const int led = words.GetInt(1), gear = words.GetInt(2) - gearOffset;
  const float rpm = float(words.GetFloat(3));
  if (led < 0 || gear < 0) return true;
  RCar *car = RCTX->GetFocusCar();
  RViews *views = car ? car->views : nullptr;
  // SetRPM takes the gear before the led, the reverse of the order on the line.
  if (views && views->rpmWarningMatrix) views->rpmWarningMatrix->SetRPM(gear, led, rpm);
  return true;
}

} // namespace

bool CmdGraph(const char *line) {
  RSignalGraph *graph = Graph(0);
  // Only the first graph is asked whether it is in use. When it is, the second is taken whatever
  // its state, so further commands keep replacing the second until a clear.
  if (graph && graph->IsInUse()) graph = Graph(1);
  if (!graph) return true;
  RCar *car = RCTX->GetFocusCar();
  // The local car stands in when no car has the focus.
  if (!car) car = RCTX->GetLocalCar();
  RConsole *console = Console();
  if (!car) {
    if (console) console->Printf("No car for graph\n");
    return true;
  }
  // Skips "graph " with its 6 characters, so argument 0 is the first word after the command; a
  // bare "graph" gives an empty list.
  QSplit words(strlen(line) > 6 ? line + 6 : "");
  if (words.GetArg(0) == "clear") {
    // Clears all four graphs, though new variables are only placed in the first two.
    for (int i = 0; i < 4; i++)
      if (RSignalGraph *g = Graph(i)) g->Clear();
    return true;
  }
  // From here i is the index of the next unread argument. For "graph step delta -1 1 clutch" it
  // goes from 0 to 1 to 2, so the range is read from arguments 2 and 3 and the name from 4.
  int i = 0, flags = graph->GetFlags();
  if (words.GetArg(0) == "step") {
    flags |= RSignalGraph::STEP_MODE;
    i = 1;
  } else {
    flags &= ~RSignalGraph::STEP_MODE;
  }
  // "delta" is looked for only after "step", so the two words must come in that order; the other
  // way round, "step" would be read as the minimum.
  if (words.GetArg(i) == "delta") {
    flags |= RSignalGraph::DELTA_MODE;
    i++;
  }
  graph->SetFlags(flags);
  graph->SetRange(float(words.GetFloat(i)), float(words.GetFloat(i + 1)));
  // An argument without a buffer becomes an empty name, because the lookup compares it with
  // strcmp, which must not receive null.
  const char *name = words.GetArg(i + 2).GetCString() ? words.GetArg(i + 2).GetCString() : "";
  GraphSource source;
  // On failure the graph keeps the source it had.
  if (!FindGraphSource(car, name, &source)) return true;
  if (source.i)
    graph->SetSource(source.i, name, source.unit, 1);
  else
    graph->SetSource(source.f, name, source.unit, 1);
  return true;
}

bool CmdFpsOn(const char *) {
  RDebugSetFPS(true);
  return true;
}

bool CmdFpsOff(const char *) {
  RDebugSetFPS(false);
  return true;
}

bool CmdPacenotesEdit(const char *) {
  if (RPacenotes *notes = Pacenotes()) notes->StartEditing();
  return true;
}

bool CmdPacenotesSave(const char *) {
  if (RTrack *track = Track()) track->SavePacenotes();
  return true;
}

bool CmdPacenotesExit(const char *) {
  if (RPacenotes *notes = Pacenotes()) notes->StopEditing();
  return true;
}

bool CmdMoviePlay(const char *line) {
  RConsole *console = Console();
  QSplit words(line);
  // The command and its four arguments make five words.
  if (words.GetCount() < 5) {
    if (console) console->Printf("Usage: movieplay <movie> <bgr> <scaleX> <scaleY>\n");
    return true;
  }
  const bool played =
      vkScriptingTools().PlayMovie(words.GetArg(1).GetCString(), words.GetArg(2).GetCString(),
                                   float(words.GetFloat(3)), float(words.GetFloat(4)));
  if (!played && console) console->Printf("movieplay: can't open movie or background.\n");
  return true;
}

bool CmdRpmWarnMatrix(const char *line) { return RpmWarnMatrix(line, 0); }

bool CmdRpmWarnMatrix2(const char *line) { return RpmWarnMatrix(line, 1); }

bool CmdHide(const char *line) { return SwitchDrawing(line, false); }

bool CmdShow(const char *line) { return SwitchDrawing(line, true); }

bool CmdImage(const char *line) {
  if (!vkGetScriptingWorld().ShowImage(vkCommandRest(line, IMAGE_FILE)))
    RCTX->ConsolePrint("Can't load image");
  return true;
}

bool CmdFov(const char *line) {
  RCamera *camera = vkGetScriptingWorld().CurrentCarCamera();
  if (!camera) return true;
  // The message below reads the value back from the camera: "fov 60" prints "FOV modified to
  // 60.00".
  camera->fov = vkCommandFloat(line, FOV_VALUE);
  RCTX->ConsolePrint("FOV modified to %.2f\n", double(camera->fov));
  return true;
}

bool CmdCamera(const char *line) {
  // In any other camera mode the line is accepted and has no effect.
  if (RCTX->GetCamMode() == 0) vkGetScriptingWorld().SelectCamera(vkCommandInt(line, CAMERA_INDEX));
  return true;
}

bool CmdConsoleEnable(const char *) {
  if (RConsole *console = Console()) {
    console->SetEnabled(true);
    console->Printf("Console enabled.\n");
  }
  return true;
}

bool CmdConsoleDisable(const char *) {
  if (RConsole *console = Console()) console->SetEnabled(false);
  return true;
}

bool CmdInfo(const char *line) {
  RCTX->SetInfoText(vkCommandRest(line, INFO_TEXT));
  return true;
}

bool CmdClear(const char *) {
  vkGetScriptingWorld().ClearScreen();
  return true;
}

bool CmdFullscreen(const char *) {
  // The application, its shell and the shell's window are tested in turn, as each is reached
  // through the one before.
  QXWindow *window = app && app->GetShell() ? app->GetShell()->GetQXWindow() : nullptr;
  if (window) window->GoFullScreen();
  return true;
}
