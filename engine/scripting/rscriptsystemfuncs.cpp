// The system module's script control and system functions: the running
// script's wait, interval and end, the session (pause, reset, exit), the
// clock, the machine's roles, the track's folder and timelines, the
// console, the parameter system, the key state, a random number, lap-time
// text and the motion platforms' scale.
#include "engine/controls/motion/qmotionplatforme2m.h"
#include "engine/controls/motion/qmotionplatformfcs.h"
#include "engine/controls/devices/rcontrollerengine.h"
#include "engine/controls/devices/rinputcontrollers.h"
#include "engine/controls/devices/rmotioncontrollers.h"
#include "engine/core/rcontext.h"
#include "engine/core/rflags.h"
#include "engine/core/rtime.h"
#include "engine/network/rnetwork.h"
#include "engine/scripting/rconsole.h"
#include "engine/scripting/rscriptfunctions.h"
#include "engine/scripting/rscriptinghooks.h"
#include "engine/scripting/rscriptmanager.h"
#include "engine/scripting/vkexeccommand.h"
#include "engine/track/rtrack.h"
#include "vaska/params/psystem.h"
#include "vaska/toolkit/pcrossingline.h"
#include "vendax/app/qevent.h"
#include "vendax/app/qkeys.h"
#include "vendax/core/log.h"
#include "vendax/core/qinfo.h"
#include "vendax/core/qrandom.h"
#include "vendax/script/script_stack.h"
#include "vendax/script/script_vm.h"

#include <cstdio>
#include <cstring>
#include <utility>

namespace {

// The context is an untyped pointer, so nothing checks this cast: the callbacks below that use it
// must be handed an RScriptManager or null. Null stays null.
RScriptManager *FnScripts(void *context) { return static_cast<RScriptManager *>(context); }
// Null when there is no manager or it has no current script. Callers test for both at once through
// this one result.
RScriptRecord *FnRunning(void *context) {
  return context ? FnScripts(context)->GetCurrentScript() : nullptr;
}
// The track and the network are looked up again on each call and not kept, since a console command
// can replace the track. Either may be null, and the functions below then answer with a zero or an
// empty text.
RTrack *FnTrack() { return vkScriptingConsole().Track(); }
RNetwork *FnNetwork() { return vkScriptingLinks().Network(); }

bool FnPushInt(QScriptStack *s, int32_t v) { return s->Push(QSCRIPT_TYPE_INT, v); }
// Truth values travel as the integers 1 and 0. A flag test such as flags & mask becomes bool on
// the way in, so a script sees 1 whatever bit was set.
bool FnPushBool(QScriptStack *s, bool v) { return s->Push(QSCRIPT_TYPE_INT, int32_t(v ? 1 : 0)); }
// A null text is pushed as an empty string, so the qstring is not built from a null pointer.
bool FnPushText(QScriptStack *s, const char *text) {
  return s->Push(QSCRIPT_TYPE_STRING, qstring(text ? text : ""));
}

// The running script's record.

bool FnWait(QScriptStack *s, void *c) {
  // The wait is just noted in the script's record and the call returns at once; nothing sleeps
  // here. The argument is popped before the record is looked up, so it leaves the stack even when
  // no script is current.
  int32_t ms;
  if (!s->Pop(QSCRIPT_TYPE_INT, ms)) return false;
  if (RScriptRecord *r = FnRunning(c)) r->waitMs = ms;
  return true;
}

// Answers 0 when no script is current, so a value is pushed either way.
bool FnInterval(QScriptStack *s, void *c) {
  RScriptRecord *r = FnRunning(c);
  return FnPushInt(s, r ? r->intervalMs : 0);
}

bool FnSetKillAfterRun(QScriptStack *s, void *c) {
  int32_t v;
  if (!s->Pop(QSCRIPT_TYPE_INT, v)) return false;
  // Exactly 1 switches it on. Any other number, 2 or -1 included, switches it off.
  if (RScriptRecord *r = FnRunning(c)) r->killAfterRun = v == 1;
  return true;
}

bool FnGetKillAfterRun(QScriptStack *s, void *c) {
  RScriptRecord *r = FnRunning(c);
  return FnPushBool(s, r && r->killAfterRun);
}

// The session.

bool FnPause(QScriptStack *, void *) {
  vkScriptingSession().Pause(true);
  return true;
}

bool FnUnpause(QScriptStack *, void *) {
  vkScriptingSession().Pause(false);
  return true;
}

bool FnPaused(QScriptStack *s, void *) { return FnPushBool(s, vkScriptingSession().IsPaused()); }

// The reset paints and the Escape key goes into the main thread's event
// queue: from a step on the physics thread both wait for the next frame.
bool FnReset(QScriptStack *, void *c) {
  // Without a manager there is no queue to defer to, so the reset then runs at once, as it does on
  // the main thread.
  RScriptManager *m = FnScripts(c);
  if (m && !m->OnMainThread())
    m->Defer(RScriptManager::DEFERRED_RESET);
  else
    vkScriptingSession().ResetRace();
  return true;
}

bool FnExit(QScriptStack *, void *c) {
  RScriptManager *m = FnScripts(c);
  if (m && !m->OnMainThread()) {
    m->Defer(RScriptManager::DEFERRED_EXIT);
    return true;
  }
  // Leaving goes by way of a pressed Escape key. The event is just queued here, so the script
  // carries on after this call and the key takes effect when the queue is read.
  QEvent escape;
  escape.type = QEVENT_KEY_PRESS;
  escape.key = QK_ESCAPE;
  QEventPush(&escape);
  return true;
}

// The engine's state.

bool FnRandom(QScriptStack *s, void *) { return FnPushInt(s, QRandom() & 0x7FFF); }

// Time 0 also stands for a context that has no clock object.
bool FnSimTime(QScriptStack *s, void *) {
  return FnPushInt(s, RCTX->time ? RCTX->time->GetSimTime() : 0);
}

bool FnMultiview(QScriptStack *s, void *) { return FnPushBool(s, RCTX->multiviewSlave); }

bool FnSpectator(QScriptStack *s, void *) { return FnPushBool(s, RCTX->flags & RMF_AUDIENCE); }

bool FnTrackDir(QScriptStack *s, void *) {
  RTrack *track = FnTrack();
  return FnPushText(s, track ? track->GetTrackDir() : "");
}

// Takes the index of a timeline and pushes the x, y and z of its point a, in that order, so z is
// pushed last. Without a track or such a line the script still gets three floats, all 0.
bool FnTimeLinePos(QScriptStack *s, void *) {
  int32_t i;
  if (!s->Pop(QSCRIPT_TYPE_INT, i)) return false;
  RTrack *track = FnTrack();
  PCrossingLine *line = track ? track->GetTimeLine(i) : nullptr;
  DVector3 from = line ? line->a : DVector3(0, 0, 0);
  s->Push(QSCRIPT_TYPE_FLOAT, from.x);
  s->Push(QSCRIPT_TYPE_FLOAT, from.y);
  return s->Push(QSCRIPT_TYPE_FLOAT, from.z);
}

bool FnIsKeyPressed(QScriptStack *s, void *) {
  int32_t key;
  if (!s->Pop(QSCRIPT_TYPE_INT, key)) return false;
  // The range test comes first, so IsKeyDown is asked just for 0 to 255. A key number outside that
  // range counts as not pressed.
  return FnPushBool(s, key >= 0 && key <= 255 && RKeyboardController::IsKeyDown(key));
}

bool FnLapTimeText(QScriptStack *s, void *) {
  int32_t ms;
  if (!s->Pop(QSCRIPT_TYPE_INT, ms)) return false;
  char text[48];
  // For 83456 ms: 83456 / 60000 is 1 minute, 83456 / 1000 % 60 is 23 seconds and 456 ms remain,
  // giving "1:23:456". Minutes don't roll over into hours: 3600000 gives "60:00:000".
  snprintf(text, sizeof text, "%d:%02d:%03d", ms / 60000, ms / 1000 % 60, ms % 1000);
  return FnPushText(s, text);
}

// This and the next two functions answer 0 when there is no network object, so a script can't tell
// that from a network that isn't a server or whose time is 0.
bool FnServer(QScriptStack *s, void *) {
  RNetwork *n = FnNetwork();
  return FnPushBool(s, n && (n->GetFlags() & RNetwork::SERVER));
}

bool FnPublicServer(QScriptStack *s, void *) {
  RNetwork *n = FnNetwork();
  return FnPushBool(s, n && (n->GetFlags() & RNetwork::PUBLIC));
}

bool FnServerTime(QScriptStack *s, void *) {
  RNetwork *n = FnNetwork();
  return FnPushInt(s, n ? n->GetServerTime() : 0);
}

// The heat comes from the key race.heat in the context's info; without an info object it is 0.
bool FnHeat(QScriptStack *s, void *) {
  return FnPushInt(s, RCTX->info ? RCTX->info->GetInt("race.heat", 0) : 0);
}

// The console and the log: texts go out as they are ('%' means nothing).

bool FnPrint(QScriptStack *s, void *) {
  // The text is popped before the console is looked up, so the argument is used up even when there
  // is no console to print it.
  qstring text;
  if (!s->Pop(QSCRIPT_TYPE_STRING, text)) return false;
  if (RConsole *console = vkGetConsole()) console->Printf("%s", text.GetCString());
  return true;
}

// Unlike FnPrint this writes through qmsg and needs no console.
bool FnDebug(QScriptStack *s, void *) {
  qstring text;
  if (!s->Pop(QSCRIPT_TYPE_STRING, text)) return false;
  qmsg("%s", text.GetCString());
  return true;
}

// From a step on the physics thread the command waits for the frame, in
// order with the scripts' resets and exits: it may replace what the step is
// using (the track, a car, the controls) or draw. Run here, it may have
// compiled or run other scripts, which points the shared type objects
// elsewhere: back at this script's stacks afterwards.
bool FnSendToConsole(QScriptStack *s, void *c) {
  qstring line;
  if (!s->Pop(QSCRIPT_TYPE_STRING, line)) return false;
  RScriptManager *m = FnScripts(c);
  if (m && !m->OnMainThread()) {
    // The text is moved into the manager's queue, so line must not be used after this. True means
    // here that the command was queued, not that it has run.
    m->DeferCommand(std::move(line));
    return true;
  }
  // The record is fetched before the command runs: the command may run other scripts, and asking
  // for the current script afterwards might not give this one.
  RScriptRecord *r = FnRunning(c);
  vkExecCommand(line.GetCString());
  if (r && r->vm) r->vm->BindTypes();
  return true;
}

// The parameter system.

bool FnGetSystem(QScriptStack *s, void *) {
  // Parameters are searched first and signals just when no parameter matches, so a parameter hides
  // a signal of the same path. An unknown path prints an error and pushes 0, which a script can't
  // tell from a real value of 0.
  qstring path;
  if (!s->Pop(QSCRIPT_TYPE_STRING, path)) return false;
  PSystem *root = RCTX->parameterRoot;
  qstring error;
  float value = 0;
  PSystemValue *v = nullptr;
  if (root) {
    v = root->FindParameter(path.GetCString(), error);
    if (!v) v = root->LookupSignal(path.GetCString(), error);
  }
  if (!v) {
    if (RConsole *console = vkGetConsole())
      console->Printf("Error: system key '%s' not found\n", path.GetCString());
  } else {
    // Integers are handed over as floats, which are exact up to 16777216; 16777217 would arrive as
    // 16777216.
    value = v->type == PSystemValue::TYPE_INT ? float(v->GetValueInt()) : v->GetValueFloat();
  }
  return s->Push(QSCRIPT_TYPE_FLOAT, value);
}

bool FnSetSystem(QScriptStack *s, void *) {
  float value;
  qstring path;
  // The value is popped first, then the path. If either pop fails, nothing is set.
  if (!s->Pop(QSCRIPT_TYPE_FLOAT, value) || !s->Pop(QSCRIPT_TYPE_STRING, path)) return false;
  PSystem *root = RCTX->parameterRoot;
  qstring error;
  // Just parameters are looked up, so a signal that FnGetSystem can read is reported as not found
  // here. The call still returns true after that message.
  PSystemParameter *p = root ? root->FindParameter(path.GetCString(), error) : nullptr;
  if (p) {
    p->Set(value);
  } else if (RConsole *console = vkGetConsole()) {
    console->Printf("Error: system parameter '%s' not found\n", path.GetCString());
  }
  return true;
}

bool FnScaleMotion(QScriptStack *s, void *) {
  float scale;
  if (!s->Pop(QSCRIPT_TYPE_FLOAT, scale)) return false;
  RControllerEngine *engine = vkScriptingConsole().ControllerEngine();
  // The engine is tested in the loop condition, so without one the loop doesn't start and the
  // scale is dropped.
  for (int i = 0; engine && i < engine->GetControllerCount(); i++) {
    RController *c = engine->GetController(i);
    // static_cast checks nothing at run time, so the type name is what proves the class. Each name
    // must stay paired with its own controller class; controllers with other names are passed
    // over.
    if (strcmp(c->GetTypeName(), "motione2m") == 0)
      static_cast<RMotionE2MController *>(c)->GetDriver()->SetScale(scale);
    else if (strcmp(c->GetTypeName(), "motionfcs") == 0)
      static_cast<RMotionFCSController *>(c)->GetDriver()->SetScale(scale);
  }
  return true;
}

// Ties the numbers of script functions to the code behind them. FnPrint stands under two numbers,
// 3032 and 3050, so a change to it affects both.
const RScriptCallbackRow SYSTEM_CALLBACKS[] = {
    {RSCRIPT_FN_WAIT, &FnWait},
    {RSCRIPT_FN_INTERVAL, &FnInterval},
    {3008, &FnRandom},
    {3009, &FnPause},
    {3010, &FnUnpause},
    {3011, &FnPaused},
    {3012, &FnReset},
    {3013, &FnExit},
    {RSCRIPT_FN_SIMTIME, &FnSimTime},
    {3015, &FnMultiview},
    {3016, &FnSpectator},
    {3017, &FnTrackDir},
    {3018, &FnDebug},
    {3019, &FnTimeLinePos},
    {RSCRIPT_FN_SEND_TO_CONSOLE, &FnSendToConsole},
    {3022, &FnIsKeyPressed},
    {3026, &FnSetKillAfterRun},
    {3027, &FnGetKillAfterRun},
    {3028, &FnLapTimeText},
    {3029, &FnServer},
    {3030, &FnPublicServer},
    {3031, &FnServerTime},
    {3032, &FnPrint},
    {3033, &FnHeat},
    {3048, &FnGetSystem},
    {3049, &FnSetSystem},
    {3050, &FnPrint},
    {5001, &FnScaleMotion},
};

} // namespace

// The count is worked out from the table, so a new row needs no change here. The table is static,
// so the returned pointer stays valid while the program runs.
const RScriptCallbackRow *vkSystemScriptCallbacks(int *count) {
  *count = int(sizeof SYSTEM_CALLBACKS / sizeof SYSTEM_CALLBACKS[0]);
  return SYSTEM_CALLBACKS;
}
