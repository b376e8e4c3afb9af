// Shared body of the image reader fuzz targets: the bytes as a whole file
// through one reader; a picture that loads must have the size it claims,
// and its buffer must hold it; written as TGA and as SGI it must read back
// pixel for pixel.
#pragma once

#include "fuzz_support.h"
#include "vendax/image/qimage.h"

#include <cstring>
#include <string>

#include "vendax/core/log.h"
#include "vendax/image/imagereaders.h"
#include "vendax/image/qbitmap.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>

// Writes the picture in each lossless format it fits and reads it back;
// larger pictures are left out to keep each run short.
inline void ImageRoundTrip(const QBitMap &bm, int64_t maxPixels = 1 << 14) {
  if (int64_t(bm.GetWidth()) * bm.GetHeight() > maxPixels) return;
  bool fits =
      bm.GetWidth() <= QBITMAP_MAX_WRITE_WIDTH && bm.GetHeight() <= QBITMAP_MAX_WRITE_HEIGHT;
  for (int format : {int(QBitMap::FORMAT_TGA), int(QBitMap::FORMAT_SGI)}) {
    std::string path = fuzz::PrivateFile(format == QBitMap::FORMAT_TGA ? "back.tga" : "back.rgb");
    remove(path.c_str());
    bool written = bm.Write(path.c_str(), format);
    if (written != fits) abort();
    if (!written) {
      if (access(path.c_str(), F_OK) == 0) abort(); // a refusal writes nothing
      continue;
    }
    QImage back(path.c_str());
    if (!back.IsOK() || back.GetWidth() != bm.GetWidth() || back.GetHeight() != bm.GetHeight() ||
        back.GetByteSize() != bm.GetByteSize() ||
        memcmp(back.GetPixelPointer(0, 0), bm.GetPixelPointer(0, 0), size_t(bm.GetByteSize())) != 0)
      abort();
  }
}

typedef bool (*ImageReader)(QBitMap *, const uint8_t *, size_t, const char *);

inline int FuzzImageReader(ImageReader reader, const char *name, const uint8_t *data, size_t size) {
  fuzz::Silence();
  QBitMap bm;
  if (!reader(&bm, data, size, name)) return 0;
  int64_t bytes = int64_t(bm.GetWidth()) * bm.GetHeight() * 4;
  if (bm.GetDepth() != 32 || bm.GetWidth() <= 0 || bm.GetHeight() <= 0 || bm.GetByteSize() != bytes)
    abort();
  // First, middle and last bytes: a short buffer shows up without paging in
  // a large one.
  const uint8_t *p = bm.GetPixelPointer(0, 0);
  volatile uint8_t v = p[0];
  v = p[bytes / 2];
  v = p[bytes - 1];
  (void)v;
  ImageRoundTrip(bm);
  return 0;
}
