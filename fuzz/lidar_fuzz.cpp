// LIDAR point files (.rld) on any bytes: whatever loads has its blocks
// within its points, saves, and loads back the same.
#include "engine/track/rlidar.h"
#include "fuzz_support.h"

#include <cstdlib>
#include <cstring>
#include <fstream>

// Takes the input through two private files: one reader loads the raw bytes and saves them again,
// and a second reader's counts and points are held against the first's.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  fuzz::Silence();
  const std::string path = fuzz::PrivateFile("in.rld"), saved = fuzz::PrivateFile("saved.rld");
  // The temporary stream closes as this statement ends, so the bytes are written out before the
  // load opens the path.
  std::ofstream(path, std::ios::binary)
      .write(reinterpret_cast<const char *>(data), std::streamsize(size));
  RLidar lidar;
  if (!lidar.RelocateRLD(path.c_str())) {
    if (lidar.GetPointCount() != 0) abort();
    return 0;
  }
  // The sum is taken in 64 bits: in 32, 2147483647 + 1 would overflow and could slip under the
  // point count.
  for (int32_t i = 0; i < lidar.GetBlockCount(); i++)
    if (lidar.GetBlockStart(i) < 0 || lidar.GetBlockSize(i) < 0 ||
        int64_t(lidar.GetBlockStart(i)) + lidar.GetBlockSize(i) > lidar.GetPointCount())
      abort();
  if (!lidar.SaveRLD(saved.c_str())) return 0;
  RLidar back;
  if (!back.RelocateRLD(saved.c_str()) || back.GetPointCount() != lidar.GetPointCount() ||
      back.GetBlockCount() != lidar.GetBlockCount())
    abort();
  // The counts already match here, so one length serves both buffers; with no points, point 0 is
  // not asked for.
  if (lidar.GetPointCount() > 0 &&
      memcmp(back.GetPoint(0), lidar.GetPoint(0), size_t(lidar.GetPointCount()) * 12) != 0)
    abort();
  return 0;
}
