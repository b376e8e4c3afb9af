#include "engine/scripting/rscriptcommands.h"

#include "engine/scripting/rcommandargs.h"
#include "engine/scripting/rconsole.h"
#include "engine/scripting/rscriptfile.h"
#include "engine/scripting/rscriptfunctions.h"
#include "engine/scripting/rscripthandles.h"
#include "engine/scripting/rscriptinghooks.h"
#include "engine/scripting/rscriptmanager.h"
#include "engine/scripting/vkexeccommand.h"
#include "engine/track/rtrack.h"
#include "platform/window/pwindow.h"
#include "vendax/core/eval.h"
#include "vendax/core/osfiles.h"
#include "vendax/core/osprocess.h"
#include "vendax/core/osutil.h"
#include "vendax/core/qstring.h"
#include "vendax/core/qtimer.h"

#include <cstring>
#include <string>

namespace {

constexpr const char *FUNCTIONS_DOC = "scriptFuncs.txt";
constexpr const char *TYPES_DOC = "scripttypes.txt";

// Where each command's argument starts.
constexpr int COMPILE_TRACK_ARG = 14, COMPILE_ARG = 8, WAIT_ARG = 5;

void Say(const char *format, const char *text) {
  if (RConsole *console = vkGetConsole()) console->Printf(format, text);
}

RScriptManager *ScriptManager() {
  RScriptingSession &h = vkScriptingSession();
  return h.ScriptManager();
}

const char *TrackDir() {
  RScriptingConsole &h = vkScriptingConsole();
  RTrack *track = h.Track();
  return track ? track->GetTrackDir() : "";
}

// The track's folder and the argument, with one separator between.
std::string TrackPath(const char *argument) {
  std::string path = TrackDir();
  if (*argument != '/' && *argument != '\\') path += "/";
  return path + argument;
}

bool EndsWith(const std::string &s, const char *tail) {
  size_t n = strlen(tail);
  return s.size() >= n && s.compare(s.size() - n, n, tail) == 0;
}

// The generated file is shown to the person at the display, when there is one.
void Document(bool written, const char *file) {
  if (!written) return;
  Say("Generated %s.", file);
  if (!PIsHeadless()) QOpen(file);
}

// source with its extension (after the file name's last '.') made ".rcx".
std::string CompiledName(const std::string &source) {
  size_t name = source.find_last_of("/\\");
  size_t dot = source.rfind('.');
  bool hasExtension = dot != std::string::npos && (name == std::string::npos || dot > name);
  return (hasExtension ? source.substr(0, dot) : source) + ".rcx";
}

void CompileSource(const std::string &source) {
  RScriptManager *scripts = ScriptManager();
  if (!scripts) return;
  if (scripts->Compile(source.c_str(), CompiledName(source).c_str())) {
    Say("Compile succeeded %s.", source.c_str());
  } else if (RConsole *console = vkGetConsole()) {
    console->Printf("Failed to compile %s :\n%s.", source.c_str(), scripts->GetError());
  }
}

void Load(int group, const std::string &path) {
  if (RScriptManager *scripts = ScriptManager()) scripts->AddScript(group, path.c_str());
}

// A remote line may run a command script by its bare name only: no path,
// no compiled script.
bool NamesAFile(const char *argument) {
  return strchr(argument, '/') || strchr(argument, '\\') || strstr(argument, ".rcx");
}

void LoadTrackScript(const char *line, size_t keyword, int group, bool sayRefused) {
  std::string path = TrackPath(line + keyword);
  if (EndsWith(path, ".rcx"))
    Load(group, path);
  else if (sayRefused)
    Say("Can not load %s.", path.c_str());
}

void LoadNamedScript(const char *line, size_t keyword, int group) {
  const char *rest = line + keyword;
  if (strstr(rest, ".rcx")) Load(group, rest);
}

// The file in the user's editor (when there is a user to see it).
void EditScriptFile(const char *file) {
  if (!QFileExists(file))
    Say("File %s does not exist.", file);
  else if (!PIsHeadless())
    QNotePad(file);
}

} // namespace

bool CmdDocScriptFuncs(const char *) {
  if (RScriptManager *scripts = ScriptManager())
    Document(vkWriteScriptFunctionDoc(FUNCTIONS_DOC, scripts->GetTypes()), FUNCTIONS_DOC);
  return true;
}

bool CmdDocScriptTypes(const char *) {
  if (RScriptManager *scripts = ScriptManager())
    Document(vkWriteScriptTypesDoc(TYPES_DOC, scripts->GetTypes()), TYPES_DOC);
  return true;
}

bool CmdCompileTrack(const char *line) {
  CompileSource(TrackPath(vkCommandRest(line, COMPILE_TRACK_ARG)));
  return true;
}

bool CmdCompile(const char *line) {
  CompileSource(vkCommandRest(line, COMPILE_ARG));
  return true;
}

bool CmdReloadScripts(const char *) {
  RScriptingSession &h = vkScriptingSession();
  h.LoadScripts(true);
  Say("%s", "Scripts reloaded.");
  return true;
}

bool CmdRemoveScripts(const char *) {
  if (RScriptManager *scripts = ScriptManager()) scripts->RemoveAllScripts();
  Say("%s", "Scripts removed.");
  return true;
}

bool CmdRunTrack(const char *line) {
  LoadTrackScript(line, strlen("run track "), 0, true);
  return true;
}

bool CmdRun(const char *line) {
  const char *rest = line + strlen("run ");
  if (vkIsRemoteCommand() && NamesAFile(rest)) {
    vkRefuseRemoteCommand(line);
    return true;
  }
  if (strstr(rest, ".rcx"))
    Load(0, rest);
  else
    RScriptFile(rest, false);
  return true;
}

bool CmdRunPaintTrack(const char *line) {
  LoadTrackScript(line, strlen("runpaint track "), 1, false);
  return true;
}

bool CmdRunPaint(const char *line) {
  LoadNamedScript(line, strlen("runpaint "), 1);
  return true;
}

bool CmdRunPhysTrack(const char *line) {
  LoadTrackScript(line, strlen("runphys track "), 2, false);
  return true;
}

bool CmdRunPhys(const char *line) {
  LoadNamedScript(line, strlen("runphys "), 2);
  return true;
}

bool CmdEditScriptTrack(const char *line) {
  qstring cwd;
  QGetCurrentDir(cwd);
  std::string path = std::string(cwd.GetCString()) + "/" + TrackDir() + "/" +
                     (line + strlen("edit script track "));
  EditScriptFile(path.c_str());
  return true;
}

bool CmdEditScript(const char *line) {
  EditScriptFile(line + strlen("edit script "));
  return true;
}

bool CmdWait(const char *line) {
  int ms = Eval(vkCommandRest(line, WAIT_ARG));
  if (ms <= 0) return true;
  QTimer stopwatch;
  stopwatch.Restart();
  stopwatch.WaitUntil(ms / 1000, ms % 1000);
  return true;
}
