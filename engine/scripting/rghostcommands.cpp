#include "engine/scripting/rghostcommands.h"

#include "engine/core/rsteplock.h"
#include "engine/scripting/rcommandargs.h"
#include "engine/scripting/rconsole.h"
#include "engine/scripting/rscriptinghooks.h"
#include "engine/track/replay/rghost.h"
#include "engine/track/rtrack.h"
#include "vendax/core/osfiles.h"

#include <cstring>
#include <memory>
#include <string>

namespace {

// The name starts at 11, after "ghost save " or "ghost load ".
constexpr int NAME_POS = 11;

RGhost *SceneGhostOf(int which) {
  RScriptingTools &h = vkScriptingTools();
  return h.Ghost(which);
}

void GhostSay(const char *text) {
  if (RConsole *console = vkGetConsole()) console->Printf("%s", text);
}

// "<track>/ghosts", or "" without a track.
std::string TrackGhostsFolder() {
  RScriptingConsole &h = vkScriptingConsole();
  RTrack *track = h.Track();
  if (!track) return "";
  return std::string(track->GetTrackDir()) + "/ghosts";
}

// The name on the line when there is one that may be used; otherwise the
// console has been told why and the answer is null.
const char *GhostNameOf(const char *line) {
  const char *name = strlen(line) > 10 ? vkCommandRest(line, NAME_POS) : "";
  if (!name[0] || name[0] == ' ') {
    GhostSay("** Need filename.\n");
    return nullptr;
  }
  if (!vkIsGhostName(name)) {
    if (RConsole *console = vkGetConsole())
      console->Printf("** Ghost name '%.40s' refused: it must be a plain file name.\n", name);
    return nullptr;
  }
  return name;
}

bool SetGhostVisible(bool on) {
  RGhost *play = SceneGhostOf(RSCRIPTING_GHOST_PLAYBACK);
  if (!play) {
    GhostSay("No ghost playback.\n");
    return true;
  }
  play->SetEnabled(on);
  return true;
}

} // namespace

bool vkIsGhostName(const char *name) {
  if (!name || !*name || strstr(name, "..")) return false;
  for (const char *p = name; *p; p++)
    if (*p == '/' || *p == '\\' || *p == ':' || static_cast<unsigned char>(*p) < 0x20) return false;
  return true;
}

bool CmdGhostHide(const char *) { return SetGhostVisible(false); }

bool CmdGhostShow(const char *) { return SetGhostVisible(true); }

bool CmdGhostSave(const char *line) {
  RGhost *record = SceneGhostOf(RSCRIPTING_GHOST_RECORD);
  if (!record) {
    GhostSay("No ghost playback.\n");
    return true;
  }
  const std::string folder = TrackGhostsFolder();
  if (folder.empty()) return true;
  QMkDir(folder.c_str());
  const char *name = GhostNameOf(line);
  if (!name) return true;
  // The heat's best lap is what is kept; before any lap is done, the lap
  // being recorded. Copied between steps, written to disk outside them.
  auto copy = std::make_unique<RGhost>();
  {
    RStepLock lock;
    RGhost *best = SceneGhostOf(RSCRIPTING_GHOST_BEST_OF_HEAT);
    copy->CopyFrom(best && best->GetKeyCount() > 0 ? *best : *record);
  }
  const std::string path = folder + "/" + name + ".ghost";
  if (copy->Save(path.c_str()))
    GhostSay("Ghost file saved in track's ghosts directory.\n");
  else if (RConsole *console = vkGetConsole())
    console->Printf("** Ghost file '%.40s' could not be saved.\n", name);
  return true;
}

bool CmdGhostLoad(const char *line) {
  RGhost *play = SceneGhostOf(RSCRIPTING_GHOST_PLAYBACK);
  if (!play) return true;
  const std::string folder = TrackGhostsFolder();
  if (folder.empty()) return true;
  const char *name = GhostNameOf(line);
  if (!name) return true;
  // Read aside, then taken between steps: the step poses the ghost car from
  // these keys, and a refused file leaves the lap as it was.
  auto loaded = std::make_unique<RGhost>();
  const std::string path = folder + "/" + name + ".ghost";
  if (!loaded->Load(path.c_str())) return true;
  RStepLock lock;
  play->CopyFrom(*loaded);
  return true;
}
