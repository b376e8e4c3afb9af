#include "engine/testing/ralsources.h"

#include "kzm/math/dvector3.h"

#include <AL/al.h>

namespace {

// OpenAL names its sources by small numbers from 1; the sound system makes
// no more voices than this.
constexpr ALuint LAST_NAME = 4096;

} // namespace

std::vector<RALSource> RALSourcesAt(const DVector3 &position) {
  std::vector<RALSource> found;
  for (ALuint id = 1; id <= LAST_NAME; id++) {
    if (!alIsSource(id)) continue;
    ALint relative = AL_FALSE;
    alGetSourcei(id, AL_SOURCE_RELATIVE, &relative);
    ALfloat x = 0, y = 0, z = 0;
    alGetSource3f(id, AL_POSITION, &x, &y, &z);
    // OpenAL's z runs the other way.
    if (relative || x != position.x || y != position.y || z != -position.z) continue;
    RALSource s;
    s.id = id;
    ALint state = AL_INITIAL, buffer = 0;
    alGetSourcei(id, AL_SOURCE_STATE, &state);
    alGetSourcei(id, AL_BUFFER, &buffer);
    alGetSourcef(id, AL_GAIN, &s.gain);
    s.playing = state == AL_PLAYING;
    if (buffer) alGetBufferi(ALuint(buffer), AL_SIZE, &s.soundBytes);
    found.push_back(s);
  }
  alGetError(); // the names that were none
  return found;
}
