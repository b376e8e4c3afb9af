/*
 * Wraps fopen and fclose with an atomic count, so a stream from qfopen must go back through
 * qfclose for the count to stay right.
 */
#include "vendax/core/stream.h"

#include "vendax/core/log.h"
#include "vendax/core/osutil.h"

#include <atomic>
#include <cstring>

namespace {
std::atomic<int> openStreams{0};
}

FILE *qfopen(const char *name, const char *mode) {
  if (!name || !mode) return nullptr;
  FILE *fp = fopen(QNativePath(name), mode); // names from data may use backslashes
  if (fp) openStreams++;
  return fp;
}

void qfclose(FILE *fp) {
  if (!fp) {
    qerr("qfclose(0) called");
    return;
  }
  openStreams--;
  fclose(fp);
}

int qfopen_count() { return openStreams; }

void qstrncpy(char *dst, int size, const char *src) {
  if (!dst || size <= 0) return;
  // One byte is kept for the zero: size 4 takes "abc" from "abcdef".
  size_t n = src ? strnlen(src, size_t(size) - 1) : 0;
  memcpy(dst, src ? src : "", n);
  dst[n] = 0;
}
