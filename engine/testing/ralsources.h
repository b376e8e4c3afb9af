// What OpenAL itself holds at a place: the sources of the current context
// placed in the world (not beside the listener) at a point in the engine's
// coordinates, read below every layer of ours. The null device keeps its
// sources and their state as a real one does.
#pragma once

#include <vector>

class DVector3;

struct RALSource {
  unsigned id = 0;
  bool playing = false;
  float gain = 0;
  int soundBytes = 0; // the size of the sound it plays (OpenAL reuses a freed sound's name)
};

std::vector<RALSource> RALSourcesAt(const DVector3 &position);
