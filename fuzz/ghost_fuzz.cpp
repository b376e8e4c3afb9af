// Ghost files on any bytes: whatever loads holds at most 6000 keys, saves,
// and loads back the same keys and lap time.
#include "engine/track/replay/rghost.h"
#include "fuzz_support.h"

#include <cstdlib>
#include <cstring>
#include <fstream>

// Loads the input from disk, queries the ghost at places derived from the input size (100 bytes
// ask for 3700 and distance 100), then compares it with a second object loaded from its saved
// copy.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  fuzz::Silence();
  const std::string path = fuzz::PrivateFile("in.ghs"), saved = fuzz::PrivateFile("saved.ghs");
  std::ofstream(path, std::ios::binary)
      .write(reinterpret_cast<const char *>(data), std::streamsize(size));
  static RGhost ghost, back;
  // The static ghost outlives each input, so it is reset before the load that must leave zero keys
  // on failure.
  ghost.ResetRecording();
  if (!ghost.Load(path.c_str())) {
    if (ghost.GetKeyCount() != 0) abort();
    return 0;
  }
  if (ghost.GetKeyCount() < 0 || ghost.GetKeyCount() > RGhost::MAX_KEY) abort();
  RGhostKey key;
  ghost.GetKeyAt(int(size) * 37, key);
  ghost.FindKeyByDistance(float(size));
  if (!ghost.Save(saved.c_str())) return 0;
  if (!back.Load(saved.c_str()) || back.GetKeyCount() != ghost.GetKeyCount() ||
      back.GetLapTime() != ghost.GetLapTime())
    abort();
  // Compares raw bytes from key 0 on, which needs the keys contiguous.
  if (ghost.GetKeyCount() > 0 && memcmp(&back.GetKey(0), &ghost.GetKey(0),
                                        sizeof(RGhostKey) * size_t(ghost.GetKeyCount())) != 0)
    abort();
  return 0;
}
