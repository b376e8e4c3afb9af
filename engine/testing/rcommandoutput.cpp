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
  for (int i = console->GetLineCount() - 1; i >= 0 && MARK != std::string(console->GetLine(i)); i--)
    out.insert(out.begin(), console->GetLine(i));
  return out;
}
