#include "engine/scripting/rscriptfile.h"

#include "engine/scripting/rconsole.h"
#include "engine/scripting/rscriptinghooks.h"
#include "engine/scripting/vkexeccommand.h"
#include "vendax/core/log.h"
#include "vendax/core/osfiles.h"
#include "vendax/core/qfile.h"

#include <cstdio>
#include <cstring>

namespace {

constexpr int LINE_SIZE = 1024;

// Per thread: the commands of a step's scripts run on the step's thread.
thread_local int scriptDepth = 0;
thread_local bool scriptNestStopped = false;

void SayOnConsoleAndLog(const char *warning, const char *line, const char *name) {
  qwarn(warning, name);
  if (RConsole *console = vkGetConsole()) console->Printf(line, name);
}

} // namespace

void RScriptFile(const char *name, bool quiet) {
  if (!name) return;
  if (scriptDepth >= RSCRIPTFILE_MAX_DEPTH) {
    if (!scriptNestStopped)
      SayOnConsoleAndLog("RScriptFile(); script '%s' not run: command scripts nest deeper than 16",
                         "Script '%s' not run: command scripts nest deeper than 16", name);
    scriptNestStopped = true;
    return;
  }
  char buffer[LINE_SIZE];
  if (QFileExists(name))
    snprintf(buffer, sizeof buffer, "%s", name);
  else
    snprintf(buffer, sizeof buffer, "data/scripts/%s.rex", name);
  // Only a plain file is a script: a folder would read as an endless
  // stream of empty lines.
  QFile file(buffer, QFile::READ | QFile::MEMORY);
  if (!QFileExists(buffer) || !file.IsOpen()) {
    if (!quiet)
      SayOnConsoleAndLog("RScriptFile(); can't find script '%s'", "Can't find script '%s'", name);
    return;
  }
  const bool remote = vkIsRemoteCommand();
  scriptDepth++;
  while (!file.IsEOF() && !scriptNestStopped) {
    file.ReadLine(buffer, LINE_SIZE);
    size_t n = strlen(buffer);
    while (n > 0 && (buffer[n - 1] == '\r' || buffer[n - 1] == '\n')) buffer[--n] = 0;
    if (remote)
      vkExecRemoteCommand(buffer);
    else
      vkExecCommand(buffer);
  }
  if (--scriptDepth == 0) scriptNestStopped = false;
}
