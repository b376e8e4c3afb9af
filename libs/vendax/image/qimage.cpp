/*
 * Loads a picture file into the bitmap being constructed. The constructor calls Read, which picks
 * a reader through GetFormat, holds the file's bytes in a FileBytes and lets the reader fill this
 * bitmap. Those bytes are released when Read returns, so a pointer into them must not be kept. A
 * failed load throws nothing here; the constructor records it in loadFailed_. CreateFrom fills the
 * bitmap from memory and involves no file.
 */
#include "vendax/image/qimage.h"

#include "vendax/core/log.h"
#include "vendax/core/stream.h"
#include "vendax/image/imagereaders.h"

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <sys/mman.h>
#include <sys/stat.h>

namespace {

// The whole file, mapped (or read when it can't be mapped); empty when it
// can't be read or is beyond the cap.
class FileBytes {
public:
  explicit FileBytes(const char *fileName) {
    FILE *fp = qfopen(fileName, "rb");
    if (!fp) return;
    struct stat st;
    // Only a regular file has an st_size that tells how much there is to read; pipes and
    // directories leave ok_ false.
    if (fstat(fileno(fp), &st) == 0 && S_ISREG(st.st_mode)) {
      if (st.st_size > QIMAGE_MAX_FILE_BYTES) {
        qwarn("QImage: '%s' is too large (%lld bytes)", fileName, (long long)st.st_size);
      } else if (st.st_size == 0) {
        // mmap refuses a length of zero, so an empty file is accepted here without a buffer and
        // left for the reader to judge.
        ok_ = true;
      } else {
        size_ = size_t(st.st_size);
        void *m = mmap(nullptr, size_, PROT_READ, MAP_PRIVATE | MAP_POPULATE, fileno(fp), 0);
        if (m != MAP_FAILED) {
          data_ = static_cast<uint8_t *>(m);
          mapped_ = ok_ = true;
        } else if ((data_ = static_cast<uint8_t *>(malloc(size_)))) {
          // A short read leaves ok_ false, but the buffer is still held and the destructor frees
          // it.
          ok_ = fread(data_, 1, size_, fp) == size_;
        } else {
          qwarn("QImage: no memory to read '%s'", fileName);
        }
      }
    }
    // The mapping stays valid after the file is closed.
    qfclose(fp);
  }
  ~FileBytes() {
    // Mapped and allocated memory need different calls. With no buffer at all, free gets null and
    // does nothing.
    if (mapped_)
      munmap(data_, size_);
    else
      free(data_);
  }
  // A copy would release the same memory a second time.
  FileBytes(const FileBytes &) = delete;
  FileBytes &operator=(const FileBytes &) = delete;

  bool ok() const { return ok_; }
  // The result is never null, so readers get a valid pointer even with size 0.
  const uint8_t *data() const { return data_ ? data_ : reinterpret_cast<const uint8_t *>(""); }
  size_t size() const { return size_; }

private:
  uint8_t *data_ = nullptr;
  size_t size_ = 0;
  bool mapped_ = false, ok_ = false;
};

} // namespace

QImage::QImage(const char *fileName, int depth, int width, int height, int flags)
    : QBitMap(depth, width, height, flags) {
  SetName(fileName);
  if (!Read(fileName)) {
    qwarn("QImage ctor: can't load '%s'", fileName ? fileName : "");
    // Read does not touch this flag, so a later successful Read leaves IsOK false.
    loadFailed_ = true;
  }
}

void QImage::DbgPrint() const {
  qmsg("@%p: Object %s (class %s) fileName='%s'\n", static_cast<const void *>(this), GetName(),
       ClassName(), GetName());
}

int QImage::GetFormat(const char *fileName) {
  // Only the first 255 characters are looked at; an extension beyond them is not found. A null
  // name ends up as an empty string and gives FORMAT_UNKNOWN.
  char up[256];
  int i = 0;
  // The cast matters because toupper is undefined for negative char values, which bytes above 127
  // can be.
  for (; fileName && fileName[i] && i < 255; i++) up[i] = char(toupper((unsigned char)fileName[i]));
  up[i] = 0;
  static const struct {
    const char *part;
    int code;
  } TABLE[] = {{".RGB", FORMAT_RGB}, {".TGA", FORMAT_TGA}, {".JPG", FORMAT_JPG},
               {".JPE", FORMAT_JPG}, {".PSD", FORMAT_PSD}, {".MIP", FORMAT_MIP},
               {".PNG", FORMAT_PNG}, {".BMP", FORMAT_BMP}};
  // Table order decides, not the position in the name: "a.jpg.tga" and "a.tga.jpg" are both TGA.
  // ".JPE" also catches ".jpeg".
  for (auto &t : TABLE)
    if (strstr(up, t.part)) return t.code;
  return FORMAT_UNKNOWN;
}

bool QImage::Read(const char *fileName) {
  if (!fileName) return false;
  typedef bool (*Reader)(QBitMap *, const uint8_t *, size_t, const char *);
  Reader reader = nullptr;
  switch (GetFormat(fileName)) {
    case FORMAT_RGB:
      reader = QImageReadSGI;
      break;
    case FORMAT_TGA:
      reader = QImageReadTGA;
      break;
    case FORMAT_JPG:
      reader = QImageReadJPG;
      break;
    case FORMAT_BMP:
      reader = QImageReadBMP;
      break;
    case FORMAT_PSD:
      reader = QImageReadPSD;
      break;
    case FORMAT_MIP:
      reader = QImageReadMIP;
      break;
    case FORMAT_PNG:
      qwarn("QImage: can't read PNG '%s'", fileName);
      return false;
    default:
      return false;
  }
  // The format is settled first, so a name of an unsupported kind fails without the file being
  // opened.
  FileBytes file(fileName);
  if (!file.ok()) {
    if (reader == QImageReadJPG) printf("Can't open %s\n", fileName);
    return false;
  }
  return reader(this, file.data(), file.size(), fileName);
}

// pixels must hold at least GetByteSize() bytes for the new size and depth, in stored row order.
// They are copied, so the caller keeps its buffer.
void QImage::CreateFrom(const uint8_t *pixels, int width, int height, int depth) {
  if (Alloc(depth, width, height) && GetByteSize() > 0)
    memcpy(GetPixelPointer(0, 0), pixels, size_t(GetByteSize()));
}
