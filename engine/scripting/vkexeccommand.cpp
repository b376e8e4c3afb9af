#include "engine/scripting/vkexeccommand.h"

#include "engine/core/rsteplock.h"
#include "engine/scripting/rcommandtable.h"
#include "engine/scripting/rconsole.h"
#include "engine/scripting/rscriptinghooks.h"
#include "vendax/core/log.h"

#include <cstring>

const char *const VK_NOT_UNDERSTOOD = "** Did not understand console command '%.40s'";
const char *const VK_REMOTE_REFUSED = "** Remote console may not run '%.40s'";

namespace {

constexpr size_t LINE_LIMIT = 256;

thread_local int remoteDepth = 0;

// The line to work on: a longer one cut into copy; null for a line that is
// ignored (empty, or a comment starting with ';' or '*').
const char *Prepare(const char *line, char (&copy)[LINE_LIMIT + 1]) {
  if (!line) return nullptr;
  if (strnlen(line, LINE_LIMIT + 1) > LINE_LIMIT) {
    memcpy(copy, line, LINE_LIMIT);
    copy[LINE_LIMIT] = 0;
    line = copy;
  }
  if (!*line || *line == ';' || *line == '*') return nullptr;
  return line;
}

// On the console when there is one, and as a warning.
void Report(const char *format, const char *line) {
  if (RConsole *console = vkGetConsole()) console->Printf(format, line);
  qwarn(format, line);
}

} // namespace

void vkExecCommand(const char *text) {
  char copy[LINE_LIMIT + 1];
  const char *line = Prepare(text, copy);
  if (!line) return;
  // Commands change what the steps own (cars, race, settings): no step runs
  // beside one.
  RStepLock lock;
  bool handled = false;
  if (const RCommand *c = RCommandFind(RCOMMAND_CONSOLE, line)) handled = c->run(line);
  if (RScriptingHooks *hooks = vkGetScriptingHooks()) {
    if (const RCommand *c = RCommandFind(RCOMMAND_MANAGER, line)) handled |= c->run(line);
    if (hooks->HasTrack()) {
      if (const RCommand *c = RCommandFind(RCOMMAND_TRACK, line)) {
        c->run(line);
        return;
      }
    }
  }
  if (!handled) Report(VK_NOT_UNDERSTOOD, line);
}

bool vkExecRemoteCommand(const char *text) {
  char copy[LINE_LIMIT + 1];
  const char *line = Prepare(text, copy);
  if (!line) return true;
  // A line can match a row in more than one stage, and each would run.
  for (int s = 0; s < RCOMMAND_STAGES; s++) {
    const RCommand *c = RCommandFind(RCommandStage(s), line);
    if (c && !c->remoteSafe) {
      Report(VK_REMOTE_REFUSED, line);
      return false;
    }
  }
  remoteDepth++;
  vkExecCommand(line);
  remoteDepth--;
  return true;
}

bool vkIsRemoteCommand() { return remoteDepth > 0; }

void vkRefuseRemoteCommand(const char *line) { Report(VK_REMOTE_REFUSED, line); }
