/*
 * Turns console lines into calls on the scripting world, the master volume and the sample layer's
 * reverb. Both play commands end in Play, which ignores an empty name.
 */
#include "engine/scripting/rmediacommands.h"

#include "engine/core/raudio.h"
#include "engine/core/rcontext.h"
#include "engine/scripting/rcommandargs.h"
#include "engine/scripting/rscriptingworld.h"
#include "vendax/app/qsamplesetup.h"
#include "vendax/core/qsplit.h"

namespace {

constexpr int PLAYWAV_FILE = 8, VOLUME = 7, REVERB_PRESET = 13;

void Play(const char *file) {
  if (*file) vkGetScriptingWorld().PlaySample(file);
}

} // namespace

bool CmdSamplePlay(const char *line) {
  QSplit words(line);
  if (words.GetCount() < 2) {
    RCTX->ConsolePrint("Usage: sampleplay <sample>\n");
    return true;
  }
  // Only the second word counts here, while CmdPlayWav passes on everything after its command,
  // blanks included.
  Play(words.GetArg(1).GetCString());
  return true;
}

bool CmdPlayWav(const char *line) {
  Play(vkCommandRest(line, PLAYWAV_FILE));
  return true;
}

bool CmdVolume(const char *line) {
  if (RCTX->audio) RCTX->audio->SetMasterVolume(vkCommandInt(line, VOLUME));
  return true;
}

bool CmdSoundReverb(const char *line) {
  QSampleSetReverb(vkCommandInt(line, REVERB_PRESET)); // an unknown preset is reported there
  return true;
}
