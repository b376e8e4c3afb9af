// Whatever bytes it is given, read as a MIP image.
#include "image_fuzz.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  FuzzImageReader(QImageReadMIP, "fuzz.mip", data, size);
  return 0;
}
