// Whatever bytes it is given, read as a SGI image.
#include "image_fuzz.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  FuzzImageReader(QImageReadSGI, "fuzz.sgi", data, size);
  return 0;
}
