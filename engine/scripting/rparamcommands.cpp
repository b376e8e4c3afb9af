// The parameter and settings family of console commands. Parameters point
// at values the steps own: reading and setting them holds the step lock.
#include "engine/scripting/rparamcommands.h"

#include "engine/core/rcontext.h"
#include "engine/core/rsteplock.h"
#include "engine/core/vkfiles.h"
#include "engine/scripting/rcommandargs.h"
#include "engine/scripting/rconsole.h"
#include "engine/scripting/rscriptinghooks.h"
#include "vaska/params/psystem.h"
#include "vendax/core/log.h"
#include "vendax/core/osfiles.h"
#include "vendax/core/osprocess.h"
#include "vendax/core/qinfo.h"
#include "vendax/core/qsplit.h"

#include <cstring>
#include <memory>
#include <string>

// The header's extern declaration gives this constant external linkage; without it, a const at
// namespace scope would be private to this source file.
const char *const VK_SYSTEM_PAGE = "data/dump/system.htm";

namespace {

constexpr int GET_PATH = 4, SET_WORDS = 4, INI_WORDS = 4, DARAB_FILE = 17;
constexpr const char *MAIN_SETTINGS_SHOWN = "<velkor.ini>";

// A null string pointer becomes "", since %s and strstr need a real string. The result points into
// s and is good only while s lives unchanged.
const char *Text(const qstring &s) { return s.GetCString() ? s.GetCString() : ""; }
const char *Text(const PSystemText &s) { return s.GetCString(); }

// Numbers the linked list from 1. Signals are listed with intsKnown false, so an integer signal
// prints as unknown type, whereas an integer parameter shows its value.
void ListValues(const char *kind, const PSystemValue *v, bool intsKnown) {
  for (int i = 1; v; v = v->next, i++) {
    if (v->type == PSystemValue::TYPE_FLOAT)
      vkConsolePrintf("%s %d: %s (%f)\n", kind, i, Text(v->name), double(v->GetValueFloat()));
    else if (intsKnown && v->type == PSystemValue::TYPE_INT)
      vkConsolePrintf("%s %d: %s (%d)\n", kind, i, Text(v->name), v->GetValueInt());
    else
      vkConsolePrintf("%s %d: %s (unknown type)\n", kind, i, Text(v->name));
  }
}

// A settings file named on the console: a relative name ending in ".ini"
// that stays inside the data folder.
bool IsSettingsFileInside(const char *name) {
  // The length test keeps name + n - 4 from pointing before the string.
  const size_t n = strlen(name);
  if (n < 4 || strcmp(name + n - 4, ".ini") != 0) return false;
  // A forward slash is refused only at the start, so "cars/a.ini" passes, while a backslash or
  // colon is refused anywhere. Any ".." is refused too, even within a file name such as
  // "a..b.ini".
  if (name[0] == '/' || strstr(name, "..") || strchr(name, '\\') || strchr(name, ':')) return false;
  return true;
}

void ShowMainSetting(const char *path) {
  // Reads through a QInfo opened for this one call and released on return, not through RCTX->info.
  // A missing file prints "?".
  std::unique_ptr<QInfo> settings(vkOpenInfoFile());
  if (!settings || !settings->FileExists()) {
    vkConsolePrintf("?\n");
    return;
  }
  vkConsolePrintf("%s\n", settings->GetStringTemp(path, ""));
}

} // namespace

bool CmdGet(const char *line) {
  const char *path = vkCommandRest(line, GET_PATH);
  PSystem *root = RCTX->parameterRoot;
  if (!root) return true;
  // Held to the end of the command, because the lists and values printed below belong to the
  // steps. A path is tried as a system first, and as a parameter only when no system matches.
  RStepLock lock;
  if (PSystem *system = root->FindSystem(path)) {
    vkConsolePrintf("System '%s', %d parameters, %d signals\n", Text(system->GetName()),
                    system->GetParameterCount(), system->GetSignalCount());
    ListValues("Parameter", system->GetFirstParameter(), true);
    ListValues("Signal", system->GetFirstSignal(), false);
    return true;
  }
  qstring error;
  if (PSystemParameter *p = root->FindParameter(path, error)) {
    if (p->type == PSystemValue::TYPE_FLOAT)
      vkConsolePrintf("%s = %f %s\n", path, double(p->GetValueFloat()), Text(p->unit));
    else if (p->type == PSystemValue::TYPE_INT)
      vkConsolePrintf("%s = %d %s\n", path, p->GetValueInt(), Text(p->unit));
    else
      vkConsolePrintf("%s has unknown type\n", path);
    return true;
  }
  vkConsolePrintf("Can't get %s: %s\n", path, Text(error));
  return true;
}

bool CmdSet(const char *line) {
  QSplit words(vkCommandRest(line, SET_WORDS));
  if (words.GetCount() != 2) {
    static const char NEEDS[] = "** 'set' requires path and value";
    qwarn("%s", NEEDS);
    vkConsolePrintf("%s\n", NEEDS);
    return true;
  }
  PSystem *root = RCTX->parameterRoot;
  if (!root) return true;
  const char *path = Text(words.GetArg(0));
  const float value = float(words.GetFloat(1));
  RStepLock lock;
  qstring error;
  PSystemParameter *p = root->FindParameter(path, error);
  if (!p) {
    vkConsolePrintf("Can't set %s to %.3f: %s\n", path, double(value), Text(error));
  } else if (p->type == PSystemValue::TYPE_FLOAT) {
    p->Set(value);
    vkConsolePrintf("Set %s to %.3f\n", path, double(value));
  } else if (p->type == PSystemValue::TYPE_INT) {
    // The number was read as a float, so an integer parameter drops its fraction: "set <path> 2.7"
    // stores and reports 2.
    p->Set(int(value));
    vkConsolePrintf("Set %s to %d\n", path, int(value));
  } else {
    vkConsolePrintf("Can't set %s: unsupported type", path);
  }
  return true;
}

bool CmdSystemExport(const char *) {
  RScriptingSession &h = vkScriptingSession();
  // It stays paused: the page shows the values as they are now.
  h.Pause(true);
  PSystem *root = RCTX->parameterRoot;
  if (!root) return true;
  QMkDir("data/dump");
  {
    // The lock covers the export alone; it is released before the page is opened, so the steps do
    // not wait for whatever shows it.
    RStepLock lock;
    root->ExportHtml(VK_SYSTEM_PAGE, 0);
  }
  QOpen(VK_SYSTEM_PAGE);
  return true;
}

bool CmdIni(const char *line) {
  QSplit words(vkCommandRest(line, INI_WORDS));
  QInfo *settings = nullptr;
  bool own = false; // opened here: deleting it writes it back when changed
  std::string shown;
  int k = 0;
  // Two words mean a key and value for the main settings, k staying 0; with three or more the
  // first word is the file and k = 1 skips it. RCTX->info is borrowed and not deleted, unlike a
  // QInfo opened here.
  if (words.GetCount() < 3) {
    settings = RCTX->info;
    if (!settings) {
      settings = vkOpenInfoFile();
      own = true;
    }
    shown = MAIN_SETTINGS_SHOWN;
  } else {
    const char *file = Text(words.GetArg(0));
    if (!strstr(file, ".ini")) {
      vkConsolePrintf("ini: <inifile> arg must contain .ini");
      return true;
    }
    // The console may change settings files, not write anywhere it names.
    if (!IsSettingsFileInside(file)) {
      vkConsolePrintf("ini: <inifile> must be a .ini file inside the data folder\n");
      return true;
    }
    settings = new QInfo(file);
    own = true;
    shown = file;
    k = 1;
  }
  if (!settings) return true;
  const char *key = Text(words.GetArg(k));
  // A copy, so the substitution below leaves the split words alone. A lone "$" writes an empty
  // value; in any other value dollars become blanks, so "my$car" is stored as "my car".
  qstring value = words.GetArg(k + 1);
  if (value == "$")
    value = "";
  else
    vkCommandDollarsToBlanks(value);
  vkConsolePrintf("ini: set %s=%s in %s\n", key, Text(value), shown.c_str());
  settings->SetString(key, value);
  if (own) delete settings;
  return true;
}

bool CmdShowCar(const char *) {
  ShowMainSetting("race.car");
  return true;
}

bool CmdShowTrack(const char *) {
  ShowMainSetting("race.track");
  return true;
}

bool CmdLogExportDarab(const char *line) {
  RScriptingTools &h = vkScriptingTools();
  const bool done = h.ExportDARAB(vkCommandRest(line, DARAB_FILE));
  vkConsolePrintf(done ? "Export DARAB succesful.\n" : "Export DARAB failed!\n");
  return true;
}
