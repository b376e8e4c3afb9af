// Whatever bytes it is given, read as a PSD image.
#include "image_fuzz.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  FuzzImageReader(QImageReadPSD, "fuzz.psd", data, size);
  return 0;
}
