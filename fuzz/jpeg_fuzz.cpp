// Whatever bytes it is given, read as a JPEG image.
#include "image_fuzz.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  FuzzImageReader(QImageReadJPG, "fuzz.jpeg", data, size);
  return 0;
}
