// What the sound tests share: short WAV files written into the host's data
// tree, and the sound system switched to OpenAL's loopback device (whose
// mixed output a test reads) or back to the process's own.
#pragma once

#include "engine/testing/rtesthost.h"

#include <string>
#include <vector>

namespace stest {

// 16-bit mono: a sine of hz, or silence when hz is 0.
void WriteWav(const RTestHost &host, const std::string &relative, int rate, int frames,
              float hz = 440);

// The sound system goes down; the next set-up opens the loopback device at
// rate (0: the system's output again).
void UseLoopback(int rate);
// Frames of the loopback output, every channel.
std::vector<float> Render(int frames);
float Peak(const std::vector<float> &samples);

} // namespace stest
