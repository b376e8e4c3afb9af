// Whatever bytes it is given, read as a BMP image.
#include "image_fuzz.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  FuzzImageReader(QImageReadBMP, "fuzz.bmp", data, size);
  return 0;
}
