/*
 * Converts single .anim values between a QFile and memory. The readers return false when too few
 * bytes arrive, so a caller can stop at once; the writers report nothing.
 */
#include "kzm/anim/animchunk.h"

#include "vendax/core/byteorder.h"
#include "vendax/core/qfile.h"
#include "vendax/core/qstring.h"

#include <cstring>

bool DAnimChunkId::Is(const char *want) const { return std::memcmp(id, want, 4) == 0; }

bool kzmReadAnimHeader(QFile *f, DAnimChunkId &out) {
  uint8_t b[8];
  if (f->Read(b, 8) != 8) return false;
  std::memcpy(out.id, b, 4);
  out.id[4] = 0;
  return true;
}

bool kzmReadAnimInt(QFile *f, int32_t &v) {
  uint8_t b[4];
  if (f->Read(b, 4) != 4) return false;
  v = int32_t(QGetLE32(b));
  return true;
}

// Works through a 64-byte buffer, 16 floats at a time: 40 go as 16, 16 and 8. After a short read
// the earlier blocks are already in v.
bool kzmReadAnimFloats(QFile *f, float *v, int n) {
  uint8_t b[64];
  while (n > 0) {
    int k = n < 16 ? n : 16;
    if (f->Read(b, 4 * k) != 4 * k) return false;
    for (int i = 0; i < k; i++) {
      uint32_t u = QGetLE32(b + 4 * i);
      std::memcpy(v + i, &u, 4);
    }
    v += k;
    n -= k;
  }
  return true;
}

// Judges success by how far the file moved, so a text cut short after its 2-byte length still
// returns true.
bool kzmReadAnimString(QFile *f, qstring &s) {
  long before = f->Tell();
  f->Read(s);
  return f->Tell() - before >= 2;
}

void kzmWriteAnimHeader(QFile *f, const char *id) {
  f->Write(id, 4);
  f->WriteInt(0);
}

void kzmWriteAnimInt(QFile *f, int32_t v) { f->WriteInt(v); }

void kzmWriteAnimFloats(QFile *f, const float *v, int n) {
  uint8_t b[4];
  for (int i = 0; i < n; i++) {
    uint32_t u;
    std::memcpy(&u, v + i, 4);
    QPutLE32(b, u);
    f->Write(b, 4);
  }
}

void kzmWriteAnimString(QFile *f, const qstring &s) { f->Write(s, true); }
