// The commands the interpreter defines itself. A command that needs the
// manager, its console or one of its services does nothing without it.
#include "engine/scripting/rconsolecommands.h"

#include "engine/controls/devices/rcontrollerengine.h"
#include "engine/core/rcontext.h"
#include "engine/core/rtime.h"
#include "engine/scripting/rcommandargs.h"
#include "engine/scripting/rconsole.h"
#include "engine/scripting/rscriptinghooks.h"
#include "vendax/app/qevent.h"
#include "vendax/app/qkeys.h"
#include "vendax/core/log.h"
#include "vendax/core/osutil.h"
#include "vendax/core/qcomm.h"
#include "vendax/core/qcrash.h"

#include <cctype>
#include <cstdio>

namespace {

constexpr int ECHO_TEXT = 5, SVMASTER_HOST = 9, RELAY_TEXT = 3, REALTIME_VALUE = 9, SAFETY_MASK = 7;

} // namespace

bool CmdCrash(const char *) {
  if (RConsole *console = vkGetConsole()) console->Printf("'crash' issued - going to crash\n");
  qcrash();
}

bool CmdExit(const char *) {
  QEvent escape;
  escape.type = QEVENT_KEY_PRESS;
  escape.key = QK_ESCAPE;
  QEventPush(&escape);
  return true;
}

bool CmdEcho(const char *line) {
  if (RConsole *console = vkGetConsole()) console->comm->Printf("%s\n", line + ECHO_TEXT);
  return true;
}

bool CmdGameState(const char *) {
  RScriptingSession &h = vkScriptingSession();
  RConsole *console = vkGetConsole();
  if (!console) return true;
  char text[32];
  snprintf(text, sizeof text, "game_state %d", h.GameState());
  console->SendRemote(text);
  return true;
}

bool CmdPing(const char *) {
  if (RConsole *console = vkGetConsole()) console->SendRemote("ping\n");
  return true;
}

bool CmdControlRace(const char *) {
  qdbg("RScript: control race");
  return true;
}

bool CmdStartSlaves(const char *) {
  vkScriptingLinks().StartSlaves();
  return true;
}

bool CmdStopSlaves(const char *) {
  vkScriptingLinks().StopSlaves();
  return true;
}

bool CmdSvMaster(const char *line) {
  vkScriptingLinks().SwitchAutoJoinHost(line + SVMASTER_HOST);
  return true;
}

bool CmdTerminal(const char *) {
  QCreateConsole();
  return true;
}

bool CmdMultiview(const char *line) {
  vkScriptingLinks().SendToSlaves(line + RELAY_TEXT);
  return true;
}

bool CmdMultiplayer(const char *line) {
  vkScriptingLinks().SendCommandToClients(line + RELAY_TEXT);
  return true;
}

bool CmdPauseOn(const char *) {
  vkScriptingSession().Pause(true);
  return true;
}

bool CmdPauseOff(const char *) {
  vkScriptingSession().Pause(false);
  return true;
}

bool CmdPause(const char *) {
  RScriptingSession &h = vkScriptingSession();
  h.Pause(!h.IsPaused());
  return true;
}

bool CmdRealTime(const char *line) {
  float scale = vkCommandFloat(line, REALTIME_VALUE);
  RTime *clock = RCTX->time;
  if (!clock) return true;
  clock->SetRealTimeScale(scale); // refuses a scale too small with its own warning
  // The scale the clock runs at, which a refused one did not change.
  if (RConsole *console = vkGetConsole())
    console->Printf("Real time scaling set to %.2f\n", double(clock->GetRealTimeScale()));
  return true;
}

bool CmdSafety(const char *line) {
  // Not a number ("safety bad"): a later stage takes the line.
  const char *arg = line + SAFETY_MASK;
  if (!isdigit(static_cast<unsigned char>(arg[arg[0] == '-']))) return false;
  int mask = vkCommandInt(line, SAFETY_MASK);
  RControllerEngine *engine = vkScriptingConsole().ControllerEngine();
  if (!engine) return true;
  engine->SetSafetyMask(mask);
  if (RConsole *console = vkGetConsole())
    console->Printf("Safety mask set to 0x%x", unsigned(mask));
  // Forcing the safety word by hand must never go unnoticed.
  RCTX->ConsoleAlert("!!! SAFETY MASK SET BY HAND: 0x%x !!!\n", unsigned(mask));
  return true;
}
