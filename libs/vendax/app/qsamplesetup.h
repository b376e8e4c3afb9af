// Sound start-up from settings, reverb presets, and the names of speaker
// modes, speakers and sound-system results.
//
// Settings under a prefix p: p.enable (0 = no sound, the default), p.type
// (output: "nosound", "dsound", "winmm", "asio", "wasapi"; empty = choose),
// p.voices (12), p.speakermode (-1 or missing = the driver's), p.frequency
// and p.buffersize (read, no effect).
#pragma once

namespace psnd {
class System;
}
class QInfo;

// Creates the one sound system; does nothing when already set up. Without
// settings: automatic output, 12 voices, stereo. An unusable sound system
// ends the program.
bool QSampleSetup(QInfo *info, const char *prefix);
bool QSamplesEnabled(); // a system exists
void QSampleShutdown();
psnd::System *QSampleGetSystem(); // null when sound is off or not set up
// Counts the systems made: sounds of an earlier one are gone with it.
int QSampleSystemSerial();

int QSampleSetReverb(int preset); // 0 off, 1..23 environments; the system's result
const char *QSampleGetSpeakerModeName(int speakerMode);
int QSampleSpeakerCount(int speakerMode);
const char *QSampleGetSpeakerName(int speaker);
const char *QSampleErrorString(int result);
