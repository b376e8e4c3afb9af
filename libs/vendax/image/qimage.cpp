#include "vendax/image/qimage.h"

#include "vendax/core/log.h"
#include "vendax/core/stream.h"
#include "vendax/image/imagereaders.h"

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

// The whole file, or null when it can't be read (or is beyond the cap).
uint8_t *LoadFile(const char *fileName, size_t *size) {
  FILE *fp = qfopen(fileName, "rb");
  if (!fp) return nullptr;
  uint8_t *data = nullptr;
  long n = -1;
  if (fseek(fp, 0, SEEK_END) == 0) n = ftell(fp);
  if (n >= 0 && n <= QIMAGE_MAX_FILE_BYTES && fseek(fp, 0, SEEK_SET) == 0) {
    data = static_cast<uint8_t *>(malloc(size_t(n) + 1));
    if (data && fread(data, 1, size_t(n), fp) != size_t(n)) {
      free(data);
      data = nullptr;
    }
  } else if (n > QIMAGE_MAX_FILE_BYTES) {
    qwarn("QImage: '%s' is too large (%ld bytes)", fileName, n);
  }
  qfclose(fp);
  *size = size_t(n);
  return data;
}

} // namespace

QImage::QImage(const char *fileName, int depth, int width, int height, int flags)
    : QBitMap(depth, width, height, flags) {
  SetName(fileName);
  if (!Read(fileName)) {
    qwarn("QImage ctor: can't load '%s'", fileName ? fileName : "");
    loadFailed_ = true;
  }
}

void QImage::DbgPrint() const {
  qmsg("@%p: Object %s (class %s) fileName='%s'\n", static_cast<const void *>(this), GetName(),
       ClassName(), GetName());
}

int QImage::GetFormat(const char *fileName) {
  char up[256];
  int i = 0;
  for (; fileName && fileName[i] && i < 255; i++) up[i] = char(toupper((unsigned char)fileName[i]));
  up[i] = 0;
  static const struct {
    const char *part;
    int code;
  } TABLE[] = {{".RGB", FORMAT_RGB}, {".TGA", FORMAT_TGA}, {".JPG", FORMAT_JPG},
               {".JPE", FORMAT_JPG}, {".PSD", FORMAT_PSD}, {".MIP", FORMAT_MIP},
               {".PNG", FORMAT_PNG}, {".BMP", FORMAT_BMP}};
  for (auto &t : TABLE)
    if (strstr(up, t.part)) return t.code;
  return FORMAT_UNKNOWN;
}

bool QImage::Read(const char *fileName) {
  if (!fileName) return false;
  typedef bool (*Reader)(QBitMap *, const uint8_t *, size_t, const char *);
  Reader reader = nullptr;
  switch (GetFormat(fileName)) {
    case FORMAT_RGB: reader = QImageReadSGI; break;
    case FORMAT_TGA: reader = QImageReadTGA; break;
    case FORMAT_JPG: reader = QImageReadJPG; break;
    case FORMAT_BMP: reader = QImageReadBMP; break;
    case FORMAT_PSD: reader = QImageReadPSD; break;
    case FORMAT_MIP: reader = QImageReadMIP; break;
    case FORMAT_PNG:
      qwarn("QImage: can't read PNG '%s'", fileName);
      return false;
    default: return false;
  }
  size_t size = 0;
  uint8_t *data = LoadFile(fileName, &size);
  if (!data) {
    if (reader == QImageReadJPG) printf("Can't open %s\n", fileName);
    return false;
  }
  bool ok = reader(this, data, size, fileName);
  free(data);
  return ok;
}

void QImage::CreateFrom(const uint8_t *pixels, int width, int height, int depth) {
  if (Alloc(depth, width, height) && GetByteSize() > 0)
    memcpy(GetPixelPointer(0, 0), pixels, size_t(GetByteSize()));
}
