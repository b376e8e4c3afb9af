// Shared body of the image reader fuzz targets: the bytes as a whole file
// through one reader; a picture that loads must have the size it claims,
// and its buffer must hold it.
#pragma once

#include "vendax/core/log.h"
#include "vendax/image/imagereaders.h"
#include "vendax/image/qbitmap.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>

typedef bool (*ImageReader)(QBitMap *, const uint8_t *, size_t, const char *);

inline int FuzzImageReader(ImageReader reader, const char *name, const uint8_t *data,
                           size_t size) {
  static bool hooked = false;
  if (!hooked) {
    hooked = true;
    auto quiet = [](const char *) {};
    qerr_set_output(quiet);
    qwarn_set_output(quiet);
    qmsg_set_output(quiet);
    qlogmsg_set_output(quiet);
  }
  QBitMap bm;
  if (!reader(&bm, data, size, name)) return 0;
  int64_t bytes = int64_t(bm.GetWidth()) * bm.GetHeight() * 4;
  if (bm.GetDepth() != 32 || bm.GetWidth() <= 0 || bm.GetHeight() <= 0 ||
      bm.GetByteSize() != bytes)
    abort();
  // First, middle and last bytes: a short buffer shows up without paging in
  // a large one.
  const uint8_t *p = bm.GetPixelPointer(0, 0);
  volatile uint8_t v = p[0];
  v = p[bytes / 2];
  v = p[bytes - 1];
  (void)v;
  return 0;
}
