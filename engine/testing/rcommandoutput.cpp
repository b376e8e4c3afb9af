/*
 * Prints a marker on the console, runs a command and collects what was printed after the marker;
 * without a console the command still runs and the result is empty.
 */
#include "engine/testing/rcommandoutput.h"

#include "engine/manager/rmanager.h"
#include "engine/scripting/rconsole.h"
#include "engine/scripting/vkexeccommand.h"

namespace {

const char MARK[] = "\x01--\n"; // no command prints it

} // namespace

std::vector<std::string> RCommandOutput(const std::string &line, bool remote) {
  RConsole *console = RMGR ? RMGR->console : nullptr;
  if (console) console->Printf("%s", MARK);
  if (remote)
    vkExecRemoteCommand(line.c_str());
  else
    vkExecCommand(line.c_str());
  std::vector<std::string> out;
  if (!console) return out;
  // Walks back from the newest line, inserting in front to keep the printed order; if the mark has
  // scrolled away, all lines still held are returned.
  for (int i = console->GetLineCount() - 1; i >= 0 && MARK != std::string(console->GetLine(i)); i--)
    out.insert(out.begin(), console->GetLine(i));
  return out;
}

bool RSaid(const std::vector<std::string> &lines, const std::string &start) {
  for (const std::string &l : lines)
    if (l.rfind(start, 0) == 0) return true;
  return false;
}

std::string RNotUnderstood(const std::string &line) {
  // Cut like the format's %.40s: of 50 characters the first 40 remain.
  return "** Did not understand console command '" + line.substr(0, 40) + "'";
}

std::string RRemoteRefused(const std::string &line) {
  return "** Remote console may not run '" + line.substr(0, 40) + "'";
}
