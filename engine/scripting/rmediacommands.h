// The console's sound commands: a sound file played once, the master
// volume and the sound system's reverb.
#pragma once

bool CmdSamplePlay(const char *line);  // "sampleplay <file>"
bool CmdPlayWav(const char *line);     // "playwav <file>"
bool CmdVolume(const char *line);      // "volume <0..255>"
bool CmdSoundReverb(const char *line); // "sound reverb <preset>"
