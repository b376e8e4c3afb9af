// Whatever bytes it is given, read as a TGA image.
#include "image_fuzz.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  FuzzImageReader(QImageReadTGA, "fuzz.tga", data, size);
  return 0;
}
