// Whatever bytes it is given, read as an AVI file: every frame the reader
// hands out must be whole.
#include "vendax/app/aviread.h"
#include "vendax/core/log.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  static bool hooked = false;
  if (!hooked) {
    hooked = true;
    auto quiet = [](const char *) {};
    qerr_set_output(quiet);
    qwarn_set_output(quiet);
    qmsg_set_output(quiet);
    qlogmsg_set_output(quiet);
  }
  AVIReader r;
  if (!r.OpenMemory(data, size)) return 0;
  const AVIStreamInfo &info = r.Info();
  if (info.width < 1 || info.height < 1 ||
      int64_t(info.width) * info.height > AVIReader::MAX_FRAME_PIXELS)
    abort();
  // A few frames: the first, the last and one past it.
  for (int i : {0, int(info.length) - 1, int(info.length)}) {
    const uint8_t *p = r.GetFrame(i);
    if (!p) continue;
    if (i < 0 || i >= int(info.length)) abort();
    volatile uint8_t v = p[0];
    v = p[size_t(r.FrameStride()) * size_t(info.height) - 1];
    (void)v;
  }
  // A first frame in a movie's own layout: straight into the rows, then
  // kept and copied, with rows left out at the top; ASan watches the edges.
  if (int64_t(info.width) * info.height <= int64_t(1) << 22) {
    std::vector<uint8_t> rgba(size_t(info.width) * size_t(info.height) * 4);
    for (int rows : {info.height, info.height - 1, info.height - 1})
      r.GetFrameRGBA(0, rgba.data(), rows);
  }
  return 0;
}
