/*
 * Builds 16-bit PCM WAV files byte by byte, low byte first, and reads back what the sound system
 * mixes. UseLoopback has to come before Render, with the sound system set up again in between,
 * since it shuts that system down; Peak then reduces the rendered samples to their loudest
 * magnitude.
 */
#include "engine/manager/tests/soundtest.h"

#include "platform/sound/aldevice.h"
#include "vendax/app/qsamplesetup.h"

#include <cmath>
#include <cstdint>
#include <cstring>

namespace stest {

namespace {

void Put32(std::string &s, uint32_t v) {
  for (int i = 0; i < 4; i++) s += char((v >> (8 * i)) & 0xFF);
}
void Put16(std::string &s, uint16_t v) {
  s += char(v & 0xFF);
  s += char(v >> 8);
}

} // namespace

void WriteWav(const RTestHost &host, const std::string &relative, int rate, int frames, float hz) {
  std::string d;
  for (int i = 0; i < frames; i++)
    Put16(d, uint16_t(int16_t(hz > 0 ? 12000 * std::sin(2 * M_PI * hz * i / rate) : 0)));
  std::string w = "RIFF";
  // The size counts what follows this field: 4 bytes of WAVE, 24 of fmt chunk and 8 of data header
  // make 36, so 2205 frames give 36 + 4410 = 4446.
  Put32(w, uint32_t(36 + d.size()));
  w += "WAVEfmt ";
  Put32(w, 16);
  Put16(w, 1);
  Put16(w, 1);
  Put32(w, uint32_t(rate));
  Put32(w, uint32_t(rate * 2));
  Put16(w, 2);
  Put16(w, 16);
  w += "data";
  Put32(w, uint32_t(d.size()));
  host.WriteFile(relative, w + d);
}

void UseLoopback(int rate) {
  QSampleShutdown();
  psnd::UseLoopback(rate);
}

std::vector<float> Render(int frames) {
  std::vector<float> out(size_t(frames) *
                         size_t(psnd::LoopbackChannels() > 0 ? psnd::LoopbackChannels() : 2));
  psnd::RenderLoopback(out.data(), frames);
  return out;
}

float Peak(const std::vector<float> &samples) {
  float p = 0;
  for (float s : samples) p = std::max(p, std::fabs(s));
  return p;
}

} // namespace stest
