// QFile's length-prefixed string reader over arbitrary bytes, from a memory
// file as archive entries and preloaded files are read.
#include "vendax/core/qfile.h"
#include "vendax/core/qstring.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  // The file gets its own copy so that reads past the end hit the sanitizer.
  void *block = malloc(size ? size : 1);
  if (size) memcpy(block, data, size);
  {
    QFile f("fuzz", block, long(size));
    qstring s;
    for (;;) {
      long before = f.Tell();
      int n = f.Read(s);
      long after = f.Tell();
      // Never more text than bytes consumed, never past the end.
      if (n < 0 || s.GetLength() > n || after > long(size) || after < before) abort();
      if (after == before || after >= long(size)) break;
    }
  }
  free(block);
  return 0;
}
