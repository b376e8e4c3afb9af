// Chunk headers and plain values of the .anim file: a 4-character id and an
// int32 length that writers leave 0 and readers ignore; little-endian
// numbers; strings with a 16-bit length. Every read reports a short file.
#pragma once

#include <cstdint>

class QFile;
class qstring;

struct DAnimChunkId {
  char id[5] = {};
  bool Is(const char *want) const;
  bool IsZero() const { return !id[0] && !id[1] && !id[2] && !id[3]; }
};

bool kzmReadAnimHeader(QFile *f, DAnimChunkId &out); // false at the end of the data
bool kzmReadAnimInt(QFile *f, int32_t &v);
bool kzmReadAnimFloats(QFile *f, float *v, int n);
// The stored bytes up to a 0 byte; false when even the length is missing.
bool kzmReadAnimString(QFile *f, qstring &s);

void kzmWriteAnimHeader(QFile *f, const char *id);
void kzmWriteAnimInt(QFile *f, int32_t v);
void kzmWriteAnimFloats(QFile *f, const float *v, int n);
void kzmWriteAnimString(QFile *f, const qstring &s);
